// The rule that picks the game's place, over places held in memory: which
// stages are listed, which place is taken and why, and what the search
// reports; the same on both builds.
#include "cgdata/find_game.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cgdata/platform/file.h"
#include "tests/support/memory_registry.h"
#include "tests/support/registry_cases.h"

namespace {

using cgdata::FileTime;
using cgdata::GamePlace;
using cgdata::GamePlaces;
using cgdata::PathProblem;
using cgdata::PlaceSource;
using cgdata::RefusedPlace;
using cgdata::RegistryQuery;
using cgdata::TakenBecause;
using Stage = GamePlaces::Stage;

// What one candidate's registry and CG data file are.
enum class Holds {
  kNothing,     // no key of the game's
  kFolder,      // the game's folder: C:\PREFIX\ and the file's name
  kBadType,     // the key with a value of a type that holds no text
  kUnreadable,  // a registry that cannot be read at all
};

// Made by a constructor with defaults, so a row can give just a prefix, as in {"wine"}, or add the
// key, the time and the refusal in that order.
struct Candidate {
  Candidate(std::string prefix, Holds holds = Holds::kNothing, std::optional<FileTime> time = {},
            std::optional<PathProblem> refused = {})
      : prefix(std::move(prefix)), holds(holds), time(time), refused(refused) {}

  std::string prefix;
  Holds holds;
  std::optional<FileTime> time;  // the CG data file's, when there is one
  // When set, List reports the place as refused and never as usable, whatever its key and time
  // say.
  std::optional<PathProblem> refused;
};

// The file layer of a place, or of a refusal: it opens nothing and tells
// which it was through the write's result.
class PlaceFiles final : public cgdata::FileAccess {
 public:
  // A usable place passes kNone as its refusal. The name ends up in the result's location, for
  // example "files of a", which is how a test sees whose files it was given.
  PlaceFiles(std::string prefix, PathProblem refusal) : prefix_(std::move(prefix)), refusal_(refusal) {}
  cgdata::platform::OpenedFile Open(const cgdata::CgFilePath&) const override {
    cgdata::platform::OpenedFile opened;
    opened.location = "files of " + prefix_;
    opened.outcome.status = cgdata::WriteStatus::kNotFound;
    opened.outcome.cause.path_problem = refusal_;
    return opened;
  }

 private:
  std::string prefix_;
  PathProblem refusal_;
};

// The registry a candidate has.
cgdata::testing::MemoryRegistry RegistryOf(const Candidate& c) {
  cgdata::testing::MemoryRegistry registry;
  switch (c.holds) {
    case Holds::kNothing:
      break;
    case Holds::kFolder:
      registry.SetGameValue(cgdata::kRegSz, cgdata::testing::Utf16Le(
                                                u"C:\\" + std::u16string(c.prefix.begin(), c.prefix.end()) + u"\\"));
      break;
    case Holds::kBadType:
      registry.SetGameValue(cgdata::kRegDword, {1, 0, 0, 0});
      break;
    case Holds::kUnreadable:
      registry.FailWith(cgdata::ERegistryException(c.prefix + "/user.reg", cgdata::SystemError{5, "denied"}));
      break;
  }
  return registry;
}

class ListedPlaces final : public GamePlaces {
 public:
  std::map<Stage, std::vector<Candidate>> stages;
  std::vector<Stage> listed;
  // Each listed place's registry, by prefix, with what it was asked.
  std::map<std::string, cgdata::testing::MemoryRegistry> registries;

  Places List(Stage stage) override {
    listed.push_back(stage);
    Places places;
    for (const Candidate& c : stages[stage]) {
      const GamePlace place{c.prefix, Origin(stage, c.prefix)};
      registries.try_emplace(c.prefix, RegistryOf(c));
      if (c.refused) {
        places.refused.push_back({c.prefix, place.origin, *c.refused});
      } else {
        places.usable.push_back(place);
      }
    }
    return places;
  }
  std::unique_ptr<cgdata::Registry> OpenRegistry(const GamePlace& place) override {
    Find(place);
    return registries[place.prefix].Share();
  }
  std::optional<FileTime> ModificationTime(const GamePlace& place, const cgdata::CgFilePath& path) override {
    EXPECT_EQ(path.shown(), "C:\\" + place.prefix + "\\ネプリコCG.QRX");
    return Find(place).time;
  }
  std::unique_ptr<cgdata::FileAccess> OpenFiles(const GamePlace& place) override {
    return std::make_unique<PlaceFiles>(place.prefix, PathProblem::kNone);
  }
  std::unique_ptr<cgdata::FileAccess> OpenFiles(const RefusedPlace& refused) override {
    return std::make_unique<PlaceFiles>(refused.prefix, refused.reason);
  }

  // Static, so that a test can work out the origin it expects without an instance. A launcher's
  // origin carries a file name made from the prefix, "a.vdf" for "a", which tells launcher places
  // apart.
  static cgdata::PlaceOrigin Origin(Stage stage, const std::string& prefix) {
    switch (stage) {
      case Stage::kNamed:
        return {PlaceSource::kWinePrefix, "", ""};
      case Stage::kDefault:
        return {PlaceSource::kDefaultPrefix, "", ""};
      case Stage::kLaunchers:
        break;
    }
    return {PlaceSource::kLauncher, "Steam", prefix + ".vdf"};
  }

 private:
  const Candidate& Find(const GamePlace& place) {
    for (const auto& [stage, candidates] : stages) {
      for (const Candidate& c : candidates) {
        if (c.prefix == place.prefix) return c;
      }
    }
    // ADD_FAILURE does not leave the function, so something must still be returned. The static
    // candidate outlives the call, and the reference to it stays good.
    ADD_FAILURE() << "not listed: " << place.prefix;
    static const Candidate none("");
    return none;
  }
};

// One case: what each stage holds, then what the search must answer. The candidates in usual are
// those of the default stage.
struct Row {
  // Becomes part of the GoogleTest name, so it must be unique and hold only letters and digits.
  const char* name;
  std::vector<Candidate> named, usual, launchers;
  // What the search must answer.
  std::vector<Stage> listed;
  std::string taken;  // empty: nothing taken
  TakenBecause because;
  std::vector<std::string> others;
  std::vector<std::string> refused;
  // Compared only when taken is empty.
  PathProblem stopped_by = PathProblem::kNone;
};

constexpr FileTime At(std::int64_t seconds, std::int64_t nanoseconds = 0) { return {seconds, nanoseconds}; }
const std::vector<Stage> kAll = {Stage::kNamed, Stage::kDefault, Stage::kLaunchers};
// The expected list when the default place holds the key: the launchers are then not asked for at
// all.
const std::vector<Stage> kUpToDefault = {Stage::kNamed, Stage::kDefault};

// Must stay below the two stage lists, which it copies while the file's globals are set up in
// order. In TheNewestCgFileWins, b has the latest file (30) but no key and drops out; c (20) beats
// a (10), and d holds the key without a file, so others is a, d. In
// WithoutFilesTheFirstHoldingTheKey, b has a time of 50 but a value that is no text, so it is
// taken only for being the first with the key, and its time must not count.
const Row kRows[] = {
    {"NamedIsTakenAndNothingElseIsListed", {{"named"}}, {{"wine", Holds::kFolder}},
     {{"a", Holds::kFolder, At(9)}}, {Stage::kNamed}, "named", TakenBecause::kNamed, {}, {}},
    {"ARefusedNamedPlaceStopsTheSearch", {{"rel", Holds::kFolder, {}, PathProblem::kRelativeWinePrefix}},
     {{"wine", Holds::kFolder}}, {}, {Stage::kNamed}, "", TakenBecause::kNothingTaken, {}, {"rel"},
     PathProblem::kRelativeWinePrefix},
    {"TheUsualPlaceHoldingTheKeyIsTakenBeforeTheLaunchersAreListed", {}, {{"wine", Holds::kFolder}},
     {{"a", Holds::kFolder, At(9)}}, kUpToDefault, "wine", TakenBecause::kDefaultHoldsKey, {}, {}},
    {"ABadTypeInTheUsualPlaceStillHoldsTheKey", {}, {{"wine", Holds::kBadType}}, {{"a", Holds::kFolder}},
     kUpToDefault, "wine", TakenBecause::kDefaultHoldsKey, {}, {}},
    {"TheNewestCgFileWins", {}, {{"wine"}},
     {{"a", Holds::kFolder, At(10)}, {"b", Holds::kNothing, At(30)}, {"c", Holds::kFolder, At(20)},
      {"d", Holds::kFolder}},
     kAll, "c", TakenBecause::kNewestCgFile, {"a", "d"}, {}},
    {"NanosecondsDecide", {}, {{"wine"}}, {{"a", Holds::kFolder, At(10, 5)}, {"b", Holds::kFolder, At(10, 3)}},
     kAll, "a", TakenBecause::kNewestCgFile, {"b"}, {}},
    {"OfEqualTimesTheFirst", {}, {{"wine"}}, {{"a", Holds::kFolder, At(10)}, {"b", Holds::kFolder, At(10)}},
     kAll, "a", TakenBecause::kNewestCgFile, {"b"}, {}},
    {"AnyFileBeatsNone", {}, {{"wine"}}, {{"a", Holds::kFolder}, {"b", Holds::kFolder, At(1)}}, kAll, "b",
     TakenBecause::kNewestCgFile, {"a"}, {}},
    {"WithoutFilesTheFirstHoldingTheKey", {}, {{"wine"}},
     {{"a"}, {"b", Holds::kBadType, At(50)}, {"c", Holds::kFolder}}, kAll, "b",
     TakenBecause::kFirstHoldingKey, {"c"}, {}},
    {"UnreadableRegistriesArePassedOver", {}, {{"wine", Holds::kUnreadable}},
     {{"a", Holds::kUnreadable}, {"b", Holds::kFolder}}, kAll, "b", TakenBecause::kFirstHoldingKey, {}, {}},
    {"WithTheKeyNowhereTheUsualPlace", {}, {{"wine", Holds::kUnreadable}}, {{"a"}, {"b"}}, kAll, "wine",
     TakenBecause::kNoneHoldsKey, {}, {}},
    {"RefusedLaunchersAreReportedInOrder", {}, {{"wine"}},
     {{"x", Holds::kFolder, At(99), PathProblem::kRelativeWinePrefix}, {"a", Holds::kFolder},
      {"y", Holds::kNothing, {}, PathProblem::kNoHome}},
     kAll, "a", TakenBecause::kFirstHoldingKey, {}, {"x", "y"}},
    {"ARefusedUsualPlaceLeavesTheLaunchers", {}, {{"wine", Holds::kFolder, {}, PathProblem::kNoHome}},
     {{"a", Holds::kFolder}}, kAll, "a", TakenBecause::kFirstHoldingKey, {}, {"wine"}},
    {"ARefusedUsualPlaceAndNoKeyTakesNothing", {}, {{"", Holds::kNothing, {}, PathProblem::kNoHome}},
     {{"a"}}, kAll, "", TakenBecause::kNothingTaken, {}, {""}, PathProblem::kNoHome},
};

class FindGameTest : public ::testing::TestWithParam<Row> {};

TEST_P(FindGameTest, TakesThePlaceTheRuleNamesAndReportsTheRest) {
  const Row& row = GetParam();
  ListedPlaces places;
  places.stages[Stage::kNamed] = row.named;
  places.stages[Stage::kDefault] = row.usual;
  places.stages[Stage::kLaunchers] = row.launchers;

  cgdata::FoundGame game = cgdata::FindGame(places);
  const cgdata::GameSearch& search = game.search();
  EXPECT_EQ(places.listed, row.listed);
  EXPECT_EQ(search.because, row.because);
  ASSERT_EQ(search.taken.has_value(), !row.taken.empty());
  std::vector<std::string> others, refused;
  for (const GamePlace& place : search.others_holding_key) others.push_back(place.prefix);
  for (const RefusedPlace& place : search.refused) refused.push_back(place.prefix);
  EXPECT_EQ(others, row.others);
  EXPECT_EQ(refused, row.refused);
  for (const auto& [prefix, registry] : places.registries) {
    for (const std::string& key : registry.asked()) EXPECT_EQ(key, cgdata::kGameRegistryKeyPath) << prefix;
  }

  // The files are the taken place's, or say why there is none.
  const cgdata::WriteResult result =
      cgdata::WriteCgFullImage(cgdata::CgFilePath(std::string("C:\\x")), game.files());
  EXPECT_EQ(result.location, "files of " + (search.taken ? row.taken : search.stopped_by->prefix));
  if (search.taken) {
    EXPECT_EQ(search.taken->prefix, row.taken);
    const Stage stage = !row.named.empty()       ? Stage::kNamed
                        : row.taken == "wine" ? Stage::kDefault
                                              : Stage::kLaunchers;
    EXPECT_EQ(search.taken->origin, ListedPlaces::Origin(stage, row.taken));
    EXPECT_FALSE(search.stopped_by);
    EXPECT_EQ(result.cause.path_problem, PathProblem::kNone);
  } else {
    ASSERT_TRUE(search.stopped_by);
    EXPECT_EQ(search.stopped_by->reason, row.stopped_by);
    EXPECT_EQ(result.cause.path_problem, row.stopped_by);
  }
}

INSTANTIATE_TEST_SUITE_P(Rule, FindGameTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The path start-up resolves is the one the search compared: a launcher's
// registry is read once; the usual place, taken for want of the key, is
// read again, so that an unreadable one says so.
TEST(FindGame, TheTakenRegistryAnswersAsTheSearchReadIt) {
  ListedPlaces places;
  places.stages[Stage::kDefault] = {{"wine"}};
  places.stages[Stage::kLaunchers] = {{"a", Holds::kFolder, At(1)}};
  cgdata::FoundGame game = cgdata::FindGame(places);
  places.registries["a"].Set(cgdata::kGameRegistryKeyPath, {});
  EXPECT_EQ(cgdata::ResolveCgFilePath(game.registry()).shown(), "C:\\a\\ネプリコCG.QRX");
  EXPECT_EQ(places.registries["a"].asked().size(), 1u);

  ListedPlaces unreadable;
  unreadable.stages[Stage::kDefault] = {{"wine", Holds::kUnreadable}};
  cgdata::FoundGame none = cgdata::FindGame(unreadable);
  EXPECT_EQ(none.search().because, TakenBecause::kNoneHoldsKey);
  EXPECT_THROW(cgdata::ResolveCgFilePath(none.registry()), cgdata::ERegistryException);
  EXPECT_EQ(unreadable.registries["wine"].asked().size(), 2u);
}

}  // namespace
