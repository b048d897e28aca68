// The least an SDL program does to show a frame: opens the game's 540 x 960 window with the
// same software renderer the game uses, presents one cleared frame and exits. The start-up
// benchmark runs it beside the game as the floor to compare against; like the game, with
// `--first-frame-fd FD` it writes one byte to FD once that frame is presented.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int firstFrameFd = -1;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--first-frame-fd") == 0) firstFrameFd = std::atoi(argv[i + 1]);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
    return 1;
  }
  // The game's window path: SDL's software renderer presenting the window's framebuffer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 540, 960,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_PumpEvents();
  SDL_SetRenderDrawColor(renderer, 191, 227, 247, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  if (firstFrameFd >= 3) {
    const char byte = 'F';
    if (write(firstFrameFd, &byte, 1) != 1) std::perror("bare_window: --first-frame-fd");
    close(firstFrameFd);
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
