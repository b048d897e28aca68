// The least an SDL program holds to draw frames as the headless game does: a 540 x 960
// software renderer drawing into a plain surface, 600 frames of a clear and a filled
// rectangle. The memory benchmark runs it beside the game as the floor of resident memory
// and reads its last line, "rss_late MiB".
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

int main() {
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = frame ? SDL_CreateSoftwareRenderer(frame) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "bare_frames: %s\n", SDL_GetError());
    return 1;
  }
  for (int f = 0; f < 600; ++f) {
    SDL_SetRenderDrawColor(renderer, 191, 227, 247, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 40, 160, 60, 255);
    const SDL_Rect ground{0, 760 + f % 40, 540, 200};
    SDL_RenderFillRect(renderer, &ground);
    SDL_RenderPresent(renderer);
  }
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  std::printf("rss_late %.3f\n", static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0));
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(frame);
  return 0;
}
