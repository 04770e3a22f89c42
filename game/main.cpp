// Entry point: finds the media folder, then runs the game.
#include "game.h"

int main() {
  // The game names its files "media/...": it runs from the folder that
  // holds them, the current one (a source checkout) or its install tree's.
  EnterDataFolder("quadrix", "media");
  return RunQuadrix();
}
