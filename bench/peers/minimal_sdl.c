/* The start-up benchmark's peer: the least an SDL program with a window
   does, started and ended the way a title is. */
#include <SDL.h>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480, 0);
  if (!window) return 1;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
