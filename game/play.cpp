// One match of Quadrix: board, rules panel, cursors, results and sounds.
#include "board.h"
#include "game.h"
#include "texts.h"

namespace {

constexpr int BOARD_ORIGIN_X = 10;
constexpr int BOARD_ORIGIN_Y = 45;
// Cell x has its centre at 10 + 30x + 15; for x = 6 that is 205.
constexpr int CELL_PITCH = 30;
constexpr int PANEL_X = 420;
constexpr int PANEL_Y = BOARD_ORIGIN_Y + 10;
constexpr unsigned char PLACE_MODE = 1;
constexpr unsigned char SWAP_MODE = 0;
// RESULT_DRAW is also the value held while a match is still running.
constexpr int RESULT_DRAW = -1, RESULT_WHITE = 0, RESULT_BLACK = 1;

struct SoundSlot {
  int handle = -1;
  bool tried = false;
  // Loaded once, the first time it is needed; a missing file stays -1.
  int Get(const char* path) {
    if (!tried) {
      handle = LoadSoundFile(path, 3, -1);
      // Set even when loading fails, so a missing file is not retried on every move.
      tried = true;
    }
    return handle;
  }
};

// One global record that outlives matches. StartMatch resets the board, cursors, turn, mode and
// result, but not RepeatGuard, the found squares or the sound slots.
struct PlayStateRecord {
  Board board;
  int cursorX = 6, cursorY = 6;
  int lineCursor = 6;
  // -1 means no first line has been chosen yet in swap mode.
  int firstLine = -1;
  unsigned char mode = PLACE_MODE;
  unsigned char blackToMove = 1;
  unsigned char gameOver = 0;
  int result = RESULT_DRAW;
  // The last square found for each colour; DrawResult marks their corners.
  SquareCorners blackSquare{}, whiteSquare{};
  // 0 lets input act this frame; otherwise it counts frames since the last action.
  int RepeatGuard = 0;     // kept across matches
  SoundSlot stoneSound, exchangeSound, squareSoundPlace, squareSoundExchange;
};
PlayStateRecord PlayState;

int CellCentreX(int x) { return BOARD_ORIGIN_X + CELL_PITCH * x + 15; }
int CellCentreY(int y) { return BOARD_ORIGIN_Y + CELL_PITCH * y + 15; }
bool Held(int key) { return GameState.keys[key] != 0; }
// Keeps cursors on the 13 lines, 0 to 12.
int Clamp(int v) { return v < 0 ? 0 : v > 12 ? 12 : v; }
constexpr int kGameKeys[] = {KEY_INPUT_UP, KEY_INPUT_DOWN, KEY_INPUT_LEFT, KEY_INPUT_RIGHT, KEY_INPUT_Z, KEY_INPUT_X};
bool AnyGameKeyHeld() {
  for (int key : kGameKeys)
    if (Held(key)) return true;
  return false;
}
// Held now and already when the wipe into this scene began.
bool GameKeyHeldThroughWipe() {
  for (int key : kGameKeys)
    if (Held(key) && GameState.keysAtWipe[key]) return true;
  return false;
}

// Runs on the scene's frame 0, both from the title and on a replay.
void StartMatch() {
  ClearBoard(&PlayState.board);
  PlayState.cursorX = PlayState.cursorY = PlayState.lineCursor = 6;
  PlayState.firstLine = -1;
  PlayState.mode = PLACE_MODE;
  PlayState.blackToMove = 1;
  PlayState.gameOver = 0;
  PlayState.result = RESULT_DRAW;
  // A key still held from the press that started this match (Z on the
  // title or after a result) is not a new press: it acts again only as a
  // held key's repeat.
  if (PlayState.RepeatGuard == 0 && GameKeyHeldThroughWipe()) PlayState.RepeatGuard = 1;
}

// The orange field spans 390 pixels, that is 13 cells of 30. The grid lines run through the cell
// centres, from the first centre (25 / 60) to the last (385 / 420).
void DrawBoard() {
  const unsigned int black = MakeColor(0, 0, 0), white = MakeColor(255, 255, 255);
  DrawRect(10, 45, 400, 435, MakeColor(255, 165, 0), 1);
  for (int i = 0; i < BOARD_SIZE; ++i) {
    DrawLineSeg(25 + 30 * i, 60, 25 + 30 * i, 420, black, 1);
    DrawLineSeg(25, 60 + 30 * i, 385, 60 + 30 * i, black, 1);
  }
  static const int stars[5][2] = {{6, 6}, {9, 9}, {9, 3}, {3, 9}, {3, 3}};
  for (const auto& s : stars) DrawCircleShape(CellCentreX(s[0]), CellCentreY(s[1]), 4, black, 1);
  for (int x = 0; x < BOARD_SIZE; ++x) {
    for (int y = 0; y < BOARD_SIZE; ++y) {
      const int cell = PlayState.board.at(x, y);
      // A radius of 15 fills the 30-pixel cell.
      if (cell == CELL_WHITE) DrawCircleShape(CellCentreX(x), CellCentreY(y), 15, white, 1);
      if (cell == CELL_BLACK) DrawCircleShape(CellCentreX(x), CellCentreY(y), 15, black, 1);
    }
  }
}

// Lines sit at 16-pixel steps below PANEL_Y; the missing offsets 48 and 224 leave blank lines.
void DrawRulesPanel() {
  static const struct {
    int offset;
    const char* text;
  } lines[] = {{0, TEXT_RULE_0},     {16, TEXT_RULE_16},   {32, TEXT_RULE_32},
               {64, TEXT_RULE_64},   {80, TEXT_RULE_80},   {96, TEXT_RULE_96},
               {112, TEXT_RULE_112}, {128, TEXT_RULE_128}, {144, TEXT_RULE_144},
               {160, TEXT_RULE_160}, {176, TEXT_RULE_176}, {192, TEXT_RULE_192},
               {208, TEXT_RULE_208}, {240, TEXT_RULE_240}, {256, TEXT_RULE_256},
               {272, TEXT_RULE_272}, {288, TEXT_RULE_288}};
  const unsigned int white = MakeColor(255, 255, 255), black = MakeColor(0, 0, 0);
  for (const auto& l : lines) PrintText(PANEL_X, PANEL_Y + l.offset, l.text, white, black);
}

void DrawCornerMarks(const SquareCorners& sq) {
  const unsigned int red = MakeColor(255, 0, 0);
  for (int i = 0; i < 4; ++i) {
    // Top-left of the cell; the red cross spans 10 to 20 inside it, so it is centred.
    const int x = BOARD_ORIGIN_X + CELL_PITCH * sq.x[i], y = BOARD_ORIGIN_Y + CELL_PITCH * sq.y[i];
    DrawLineSeg(x + 10, y + 10, x + 20, y + 20, red, 1);
    DrawLineSeg(x + 10, y + 20, x + 20, y + 10, red, 1);
  }
}

void DrawResult() {
  const unsigned int white = MakeColor(255, 255, 255), black = MakeColor(0, 0, 0);
  const char* text = PlayState.result == RESULT_DRAW    ? TEXT_DRAW
                     : PlayState.result == RESULT_WHITE ? TEXT_WHITE_WINS
                                                        : TEXT_BLACK_WINS;
  // Drawn below the last rules line (offset 288).
  PrintText(PANEL_X, PANEL_Y + 320, text, white, black);
  PrintText(PANEL_X, PANEL_Y + 336, TEXT_AGAIN, white, black);
  PrintText(PANEL_X, PANEL_Y + 352, TEXT_TO_TITLE, white, black);
  // A draw marks both squares.
  if (PlayState.result == RESULT_DRAW || PlayState.result == RESULT_BLACK)
    DrawCornerMarks(PlayState.blackSquare);
  if (PlayState.result == RESULT_DRAW || PlayState.result == RESULT_WHITE)
    DrawCornerMarks(PlayState.whiteSquare);
}

void DrawPlaceCursor() {
  // The cursor stone is drawn half transparent, and blending is switched off again afterwards.
  SetBlendMode(BLEND_ALPHA, 128);
  const unsigned int colour =
      PlayState.blackToMove ? MakeColor(0, 0, 0) : MakeColor(255, 255, 255);
  DrawCircleShape(CellCentreX(PlayState.cursorX), CellCentreY(PlayState.cursorY), 15, colour, 1);
  SetBlendMode(BLEND_NONE, 0);
}

// White triangles of 15 x 10 pixels pointing at the board: right of a row
// for black, below a column for white.
void DrawLineMarker(int line) {
  const unsigned int white = MakeColor(255, 255, 255);
  // Black's marker sits right of the board (x 400 to 415), its tip at the row's centre. White's
  // sits below (y 435 to 450), its tip at the column's centre.
  if (PlayState.blackToMove) {
    const int y = BOARD_ORIGIN_Y + CELL_PITCH * line;
    DrawTriangleShape(400, y + 15, 415, y + 10, 415, y + 20, white, 1);
  } else {
    const int x = BOARD_ORIGIN_X + CELL_PITCH * line;
    DrawTriangleShape(x + 15, 435, x + 10, 450, x + 20, 450, white, 1);
  }
}

void DrawCursor() {
  if (PlayState.mode == PLACE_MODE) {
    DrawPlaceCursor();
  } else {
    DrawLineMarker(PlayState.lineCursor);
    if (PlayState.firstLine != -1) DrawLineMarker(PlayState.firstLine);
  }
}

void PassTurn() { PlayState.blackToMove = PlayState.blackToMove ? 0 : 1; }

// An occupied cell is refused. Only the mover's colour is searched, because placing adds no
// opponent stone.
void Place() {
  int& cell = PlayState.board.at(PlayState.cursorX, PlayState.cursorY);
  if (cell != CELL_EMPTY) return;
  const int stone = PlayState.stoneSound.Get("media/se001.wav");
  const int square = PlayState.squareSoundPlace.Get("media/se003.wav");
  const int colour = PlayState.blackToMove ? CELL_BLACK : CELL_WHITE;
  cell = colour;
  PlaySoundHandle(stone, PLAY_BACKGROUND, 1);
  PlayState.cursorX = PlayState.cursorY = PlayState.lineCursor = 6;
  SquareCorners& mine = PlayState.blackToMove ? PlayState.blackSquare : PlayState.whiteSquare;
  if (FindSquare(&PlayState.board, colour, &mine)) {
    PlayState.gameOver = 1;
    PlayState.result = PlayState.blackToMove ? RESULT_BLACK : RESULT_WHITE;
    // The stone sound is cut off so the square sound plays alone.
    StopSoundHandle(stone);
    PlaySoundHandle(square, PLAY_BACKGROUND, 1);
  }
  // The turn passes even when the match ends; the outcome is already held in result.
  PassTurn();
  // Arms the repeat guard so a held Z does not place again on the next frame.
  ++PlayState.RepeatGuard;
}

void Exchange() {
  const bool rows = PlayState.blackToMove != 0;
  // The same line twice, or two identical lines, is refused. The player keeps the turn and swap
  // mode; only the chosen line is cleared.
  if (!SwapChangesBoard(&PlayState.board, PlayState.firstLine, PlayState.lineCursor, rows)) {
    PlayState.firstLine = -1;   // an exchange that changes nothing is refused
    return;
  }
  const int swapSound = PlayState.exchangeSound.Get("media/se002.wav");
  const int square = PlayState.squareSoundExchange.Get("media/se003.wav");
  SwapLines(&PlayState.board, PlayState.firstLine, PlayState.lineCursor, rows);
  PlaySoundHandle(swapSound, PLAY_BACKGROUND, 1);
  PlayState.firstLine = -1;
  PlayState.mode = PLACE_MODE;
  PlayState.cursorX = PlayState.cursorY = PlayState.lineCursor = 6;

  // An exchange moves both colours' stones, so both are searched.
  const bool black = PlayState.blackToMove != 0;
  const int mover = black ? CELL_BLACK : CELL_WHITE, opponent = black ? CELL_WHITE : CELL_BLACK;
  SquareCorners& moverSq = black ? PlayState.blackSquare : PlayState.whiteSquare;
  SquareCorners& opponentSq = black ? PlayState.whiteSquare : PlayState.blackSquare;
  const int moverResult = black ? RESULT_BLACK : RESULT_WHITE;
  // The opponent is searched too, which fills opponentSq for the marks. If both have squares,
  // result stays RESULT_DRAW from StartMatch.
  if (FindSquare(&PlayState.board, mover, &moverSq)) {
    PlayState.gameOver = 1;
    StopSoundHandle(swapSound);
    PlaySoundHandle(square, PLAY_BACKGROUND, 1);
    // Squares for both players at once: a draw.
    if (!FindSquare(&PlayState.board, opponent, &opponentSq)) PlayState.result = moverResult;
  } else if (FindSquare(&PlayState.board, opponent, &opponentSq)) {
    PlayState.gameOver = 1;
    PlayState.result = black ? RESULT_WHITE : RESULT_BLACK;
    StopSoundHandle(swapSound);
    PlaySoundHandle(square, PLAY_BACKGROUND, 1);
  }
  PassTurn();
}

// A held key acts once every 10 frames; releasing all six game keys lets
// the next frame act at once.
void HandleInput() {
  PlayStateRecord& s = PlayState;
  // While armed, the frame only counts. If an action sets it to 1, it reaches 10 nine frames later
  // and is cleared, so the tenth frame after the action acts.
  if (s.RepeatGuard != 0) {
    ++s.RepeatGuard;
    if (s.RepeatGuard >= 10 || !AnyGameKeyHeld()) s.RepeatGuard = 0;
    return;
  }
  if (s.gameOver) {
    if (Held(KEY_INPUT_Z)) {
      // Replaying keeps sceneId unchanged, so the restart depends on WipeToScene setting
      // sceneFrame so that the loop's increment makes it 0.
      WipeToScene(SCENE_PLAY);
      return;
    }
    if (Held(KEY_INPUT_X)) {
      WipeToScene(SCENE_TITLE);
      return;
    }
  }
  if (s.mode == PLACE_MODE) {
    // Place runs before the arrows. It recentres the cursor, so an arrow held with Z moves it from
    // (6, 6).
    if (Held(KEY_INPUT_Z)) Place();
    if (Held(KEY_INPUT_LEFT)) --s.cursorX;
    if (Held(KEY_INPUT_RIGHT)) ++s.cursorX;
    if (Held(KEY_INPUT_UP)) --s.cursorY;
    if (Held(KEY_INPUT_DOWN)) ++s.cursorY;
    s.cursorX = Clamp(s.cursorX);
    s.cursorY = Clamp(s.cursorY);
    if (Held(KEY_INPUT_LEFT) || Held(KEY_INPUT_RIGHT) || Held(KEY_INPUT_UP) || Held(KEY_INPUT_DOWN))
      ++s.RepeatGuard;
  } else {
    if (Held(KEY_INPUT_Z)) {
      // The first Z marks a line and the second performs the exchange against the current line.
      if (s.firstLine == -1)
        s.firstLine = s.lineCursor;
      else
        Exchange();
      ++s.RepeatGuard;
    }
    // Black exchanges rows (up and down), white columns (left and right).
    const int less = s.blackToMove ? KEY_INPUT_UP : KEY_INPUT_LEFT;
    const int more = s.blackToMove ? KEY_INPUT_DOWN : KEY_INPUT_RIGHT;
    if (Held(less)) --s.lineCursor;
    if (Held(more)) ++s.lineCursor;
    s.lineCursor = Clamp(s.lineCursor);
    if (Held(less) || Held(more)) ++s.RepeatGuard;
  }
  // X toggles the mode only if nothing else acted this frame, and drops a half-chosen exchange.
  if (Held(KEY_INPUT_X) && s.RepeatGuard == 0) {
    s.firstLine = -1;
    s.mode = s.mode == PLACE_MODE ? SWAP_MODE : PLACE_MODE;
    ++s.RepeatGuard;
  }
}

}  // namespace

void PlayScene() {
  if (GameState.sceneFrame == 0) StartMatch();
  DrawBoard();
  DrawRulesPanel();
  if (PlayState.gameOver) DrawResult();
  // Input comes after the board is drawn, so a move shows next frame. A wipe started here draws
  // its squares over this frame's board.
  HandleInput();
  // The cursor is hidden once the match is over, including when the move on this frame ended it.
  if (!PlayState.gameOver) DrawCursor();
  FlipScreen();
}
