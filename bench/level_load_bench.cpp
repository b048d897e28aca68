// Loading a level as a player enters it from the home screen: the level scene loaded and
// its first frame drawn (headless, the renderer on as in the game), the median of nine
// entries into level 1 after a first one; and, for the reader, the time until the ball
// waits in the slingshot (state Playing, after the level's opening camera move).
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/GameNames.h"
#include "engine/core/World.h"
#include "level/GameManager.h"
#include "support/figures.h"
#include "support/headless_game.h"
#include "support/stats.h"

int main(int argc, char** argv) {
  using namespace tw;
  const bench::Options options = bench::ReadOptions(argc, argv);
  bench::HeadlessGame game;
  GameSession& session = game.session();
  World& world = game.world();
  auto since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  };
  std::vector<double> toPlaying, toFirstFrame, loadOnly, frames;
  const int entries = options.quick ? 3 : 10;
  for (int i = 0; i < entries; ++i) {
    world.LoadSceneNow(Scenes::Home);
    for (int f = 0; f < 10; ++f) session.Frame();
    const auto t = std::chrono::steady_clock::now();
    if (!game.LoadLevel(1)) {
      bench::PrintFailure("level_load_bench", "level 1 does not load");
      return 1;
    }
    const double loaded = since(t);
    session.Frame();
    const double firstFrame = since(t);
    int n = 1;
    while (GameManager::CurrentGameState != GameState::Playing && n < 600) {
      session.Frame();
      ++n;
    }
    if (i == 0) continue;  // the first entry also reads every file: a warm entry is measured
    loadOnly.push_back(loaded);
    toFirstFrame.push_back(firstFrame);
    toPlaying.push_back(since(t));
    frames.push_back(n);
  }
  std::printf("level load: the load itself %.1f ms, to the first frame %.1f ms, to state Playing %.1f ms (%.0f frames)\n",
              bench::Median(loadOnly), bench::Median(toFirstFrame), bench::Median(toPlaying), bench::Median(frames));
  bench::PrintFigure("level_load_ms", bench::Median(toFirstFrame), 1);
  return 0;
}
