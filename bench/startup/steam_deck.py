"""nepriedit's start-up with no WINEPREFIX in a Steam Deck's home against
the same home with the launchers' folders left out, in pairs run in turn.

The Deck's home: 40 Proton prefixes with a user.reg of 100 to 400 KB each,
ten of them in a library on the SD card, the game in the last; a prefix of
each of a few other launchers. Run by run.sh --steam-deck.
"""
import os
import random
import statistics
import subprocess
import sys
import time

app, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
random.seed(1)

HEADER = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n"
GAME_KEY = r"[Software\\Bramblyne\\\x30cd\x30d7\x30ea\x30b3] 1700000000" + "\n" + r'@="C:\\Game\\"' + "\n"


def prefix(path, size, game=False):
    os.makedirs(os.path.join(path, "drive_c/Game"))
    os.makedirs(os.path.join(path, "dosdevices"))
    os.symlink("../drive_c", os.path.join(path, "dosdevices/c:"))
    parts, length, key = [HEADER], len(HEADER), 0
    while length < size:
        part = (f"\n[Software\\\\Vendor{key % 7}\\\\Product\\\\Settings{key}] 1700000000\n#time=1da0c3e8f4b2a10\n"
                + "".join(f'"Option{v}"="{chr(97 + v) * (12 + v)}"\n' for v in range(8)))
        parts.append(part)
        length += len(part)
        key += 1
    if game:
        parts.append("\n" + GAME_KEY)
        with open(os.path.join(path, "drive_c/Game/ネプリコCG.QRX"), "wb") as f:
            f.write(b"\0" * 1000)
    with open(os.path.join(path, "user.reg"), "w") as f:
        f.write("".join(parts))


deck = os.path.join(work, "deck")
steam = os.path.join(deck, ".local/share/Steam")
sd = os.path.join(work, "sdcard")
for i in range(40):
    library = steam if i < 30 else sd
    prefix(os.path.join(library, "steamapps/compatdata", str(1000000 + i), "pfx"),
           random.randint(100, 400) * 1024, game=i == 39)
with open(os.path.join(steam, "steamapps/libraryfolders.vdf"), "w") as f:
    f.write('"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n}\n'
            % (steam, sd))
os.makedirs(os.path.join(deck, ".steam"))
os.symlink(steam, os.path.join(deck, ".steam/steam"))
os.symlink(steam, os.path.join(deck, ".steam/root"))
for place in ("Games/Heroic/Prefixes/default/Game", "Games/lutris-game", "Games/umu/umu-default",
              "Faugus/game", ".local/share/wineprefixes/tool"):
    prefix(os.path.join(deck, place), 30 * 1024)
os.makedirs(os.path.join(deck, "Documents"))
# The same home, the launchers' folders left out.
bare = os.path.join(work, "bare")
os.makedirs(os.path.join(bare, "Documents"))
cache = os.path.join(work, "cache")


def environment(home):
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=cache)
    for name in ("WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"):
        env.pop(name, None)
    return env


def start(home):
    env = environment(home)
    begin = time.perf_counter()
    subprocess.run([app], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - begin) * 1000


# The game is found where it is, after every other prefix is looked at.
said = subprocess.run([app], env=environment(deck), check=True, stdout=subprocess.DEVNULL,
                      stderr=subprocess.PIPE, text=True).stderr
first = said.splitlines()[0] if said else ""
if "compatdata/1000039/pfx" not in first:
    sys.exit("the game was not found in the Steam Deck's home:\n" + said)
for home in (deck, bare) * 3:
    start(home)  # warm-up
times = {deck: [], bare: []}
ratios = []
for i in range(runs):
    # Which goes first changes every pair, so that a drifting load meets both alike.
    pair = (bare, deck) if i % 2 == 0 else (deck, bare)
    took = {home: start(home) for home in pair}
    for home, ms in took.items():
        times[home].append(ms)
    ratios.append(took[deck] / took[bare])
print(f"start-up to first paint, {runs} pairs (median): Steam Deck home {statistics.median(times[deck]):.1f} ms, "
      f"without the launchers' folders {statistics.median(times[bare]):.1f} ms; "
      f"median of the pairs' ratios {statistics.median(ratios):.3f}")
