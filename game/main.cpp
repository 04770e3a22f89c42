#include "game.h"

int main() { return RunQuadrix(); }
