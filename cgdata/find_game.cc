#include "cgdata/find_game.h"

#include <utility>

#include "cgdata/platform/file.h"

namespace cgdata {
namespace {

// A place's registry with the game's value as the search read it, so that
// the path start-up resolves is the one the rule compared.
class SearchedRegistry final : public Registry {
 public:
  SearchedRegistry(std::unique_ptr<Registry> registry, std::optional<RegistryQuery> game_value)
      : registry_(std::move(registry)), game_value_(std::move(game_value)) {}

  RegistryQuery QueryDefaultValue(std::string_view key_path) override {
    if (game_value_ && key_path == kGameRegistryKeyPath) return *game_value_;
    if (!registry_) return {};
    return registry_->QueryDefaultValue(key_path);
  }

 private:
  std::unique_ptr<Registry> registry_;
  std::optional<RegistryQuery> game_value_;
};

// The game's value in a place, or nothing when its registry cannot be read:
// such a place is passed over here and reports its error only if taken.
std::optional<RegistryQuery> GameValueIn(GamePlaces& places, const GamePlace& place) {
  try {
    return places.OpenRegistry(place)->QueryDefaultValue(kGameRegistryKeyPath);
  } catch (const ERegistryException&) {
    return std::nullopt;
  }
}

bool HoldsGameKey(const std::optional<RegistryQuery>& value) {
  return value && value->outcome != RegistryQuery::Outcome::kNoValue;
}

// When the CG data file the value names in place was last modified.
std::optional<FileTime> CgFileTime(GamePlaces& places, const GamePlace& place,
                                   const RegistryQuery& value) {
  CgFilePath path;
  try {
    path = CgFilePathFromValue(value);
  } catch (const ERegistryException&) {
    return std::nullopt;
  }
  if (!path.usable()) return std::nullopt;
  return places.ModificationTime(place, path);
}

struct Candidate {
  GamePlace place;
  std::optional<RegistryQuery> value;
};

FoundGame Take(GamePlaces& places, GameSearch search, Candidate taken, TakenBecause because) {
  search.because = because;
  search.taken = taken.place;
  std::unique_ptr<Registry> registry = places.OpenRegistry(taken.place);
  std::unique_ptr<FileAccess> files = places.OpenFiles(taken.place);
  return FoundGame(std::move(search),
                   std::make_unique<SearchedRegistry>(std::move(registry), std::move(taken.value)),
                   std::move(files));
}

FoundGame Refuse(GamePlaces& places, GameSearch search, const RefusedPlace& refused) {
  search.because = TakenBecause::kNothingTaken;
  search.stopped_by = refused;
  std::unique_ptr<FileAccess> files = places.OpenFiles(refused);
  return FoundGame(std::move(search), std::make_unique<SearchedRegistry>(nullptr, std::nullopt),
                   std::move(files));
}

void Append(std::vector<RefusedPlace>& to, std::vector<RefusedPlace> from) {
  for (RefusedPlace& refused : from) to.push_back(std::move(refused));
}

}  // namespace

FoundGame::FoundGame(GameSearch search, std::unique_ptr<Registry> registry,
                     std::unique_ptr<FileAccess> files)
    : search_(std::move(search)), registry_(std::move(registry)), files_(std::move(files)) {}
FoundGame::FoundGame(FoundGame&&) noexcept = default;
FoundGame& FoundGame::operator=(FoundGame&&) noexcept = default;
FoundGame::~FoundGame() = default;

FoundGame FindGame(GamePlaces& places) {
  GameSearch search;

  // As Wine: the named place and no other, and never one relative to
  // wherever the program happens to start.
  GamePlaces::Places named = places.List(GamePlaces::Stage::kNamed);
  if (!named.refused.empty()) {
    const RefusedPlace refused = named.refused.front();
    Append(search.refused, std::move(named.refused));
    return Refuse(places, std::move(search), refused);
  }
  if (!named.usable.empty()) {
    return Take(places, std::move(search), Candidate{named.usable.front(), std::nullopt},
                TakenBecause::kNamed);
  }

  // The usual place, and nothing else read when it holds the game.
  GamePlaces::Places usual = places.List(GamePlaces::Stage::kDefault);
  Append(search.refused, usual.refused);
  std::optional<Candidate> fallback;
  if (!usual.usable.empty()) {
    Candidate candidate{usual.usable.front(), GameValueIn(places, usual.usable.front())};
    if (HoldsGameKey(candidate.value)) {
      return Take(places, std::move(search), std::move(candidate), TakenBecause::kDefaultHoldsKey);
    }
    // Taken as nothing holds the game: read again then, so that a registry
    // that could not be read says so.
    fallback = Candidate{std::move(candidate.place), std::nullopt};
  }

  GamePlaces::Places launchers = places.List(GamePlaces::Stage::kLaunchers);
  Append(search.refused, std::move(launchers.refused));
  std::vector<Candidate> holding;
  std::optional<std::size_t> newest;
  std::optional<FileTime> newest_time;
  for (GamePlace& place : launchers.usable) {
    std::optional<RegistryQuery> value = GameValueIn(places, place);
    if (!HoldsGameKey(value)) continue;
    const std::optional<FileTime> time = CgFileTime(places, place, *value);
    if (time && (!newest_time || *time > *newest_time)) {
      newest_time = time;
      newest = holding.size();
    }
    holding.push_back(Candidate{std::move(place), std::move(value)});
  }

  if (!holding.empty()) {
    const std::size_t chosen = newest.value_or(0);
    for (std::size_t i = 0; i < holding.size(); ++i) {
      if (i != chosen) search.others_holding_key.push_back(holding[i].place);
    }
    return Take(places, std::move(search), std::move(holding[chosen]),
                newest ? TakenBecause::kNewestCgFile : TakenBecause::kFirstHoldingKey);
  }
  if (fallback) return Take(places, std::move(search), std::move(*fallback), TakenBecause::kNoneHoldsKey);
  if (!usual.refused.empty()) return Refuse(places, std::move(search), usual.refused.front());
  // A platform with no usual place and nothing refused: nothing to open.
  return Refuse(places, std::move(search), RefusedPlace{{}, {}, PathProblem::kEmpty});
}

}  // namespace cgdata
