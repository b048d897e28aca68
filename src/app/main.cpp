// Tarnwick's entry point: everything lives in RunGame so that tests can drive it too.
#include "app/Game.h"

int main(int argc, char** argv) { return tw::RunGame(argc, argv); }
