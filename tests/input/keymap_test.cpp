/*
 * Checks that SdlKeyToVirtualKey turns SDL keysyms into the engine's virtual-key codes, and that
 * every punctuation code it can produce has an entry in VirtualKeyTable. The cases expect letters
 * to follow the typed symbol, so AZERTY Z and M map by symbol. They expect digits and punctuation
 * to follow the key's position, so the AZERTY number row and a Cyrillic letter map by scancode.
 * Keypad keys also depend on the NumLock bit in mod.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <set>

#include "engine/input/input.h"

// Takes the keysym as void*, so a null pointer is a legal argument, and the Table test expects 0
// for it.
int SdlKeyToVirtualKey(const void* sdlKeysym);

namespace {

// One row of the table: a label printed when the row fails, the three keysym fields the mapper
// reads, and the expected code.
struct KeyCase {
  const char* what;
  SDL_Scancode scancode;
  SDL_Keycode sym;
  // KMOD_NUM marks the rows with NumLock on. 0 stands for no modifier at all.
  Uint16 mod;
  int vk;
};

TEST(SdlKeymap, Table) {
  // Rows with different keys can share a result. Pad 8 with NumLock off gives 0x26 like the up
  // arrow, pad Enter gives 0x0D like Return, and JP caret and US equals share SDL_SCANCODE_EQUALS
  // and both give 0xDE.
  const KeyCase cases[] = {
      {"Z on QWERTY", SDL_SCANCODE_Z, SDLK_z, 0, 'Z'},
      {"Z on AZERTY sits where W is", SDL_SCANCODE_W, SDLK_z, 0, 'Z'},
      {"A on AZERTY sits where Q is", SDL_SCANCODE_Q, SDLK_a, 0, 'A'},
      {"M on AZERTY sits on the semicolon key", SDL_SCANCODE_SEMICOLON, SDLK_m, 0, 'M'},
      {"AZERTY number row types &", SDL_SCANCODE_1, SDLK_AMPERSAND, 0, '1'},
      {"AZERTY number row types a-grave", SDL_SCANCODE_0, 0xE0, 0, '0'},
      {"digit", SDL_SCANCODE_5, SDLK_5, 0, '5'},
      {"Cyrillic letter by position", SDL_SCANCODE_Z, 0x44F, 0, 'Z'},
      {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, 0xA0},
      {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0, 0xA1},
      {"left ctrl", SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0, 0xA2},
      {"right ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, 0xA3},
      {"left alt", SDL_SCANCODE_LALT, SDLK_LALT, 0, 0xA4},
      {"right alt", SDL_SCANCODE_RALT, SDLK_RALT, 0, 0xA5},
      {"pad 8 NumLock on", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, 0x68},
      {"pad 8 NumLock off", SDL_SCANCODE_KP_8, SDLK_KP_8, 0, 0x26},
      {"pad 0 NumLock off", SDL_SCANCODE_KP_0, SDLK_KP_0, 0, 0x2D},
      {"pad 5 NumLock off", SDL_SCANCODE_KP_5, SDLK_KP_5, 0, 0x0C},
      {"pad period NumLock on", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, 0x6E},
      {"pad period NumLock off", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, 0x2E},
      {"pad divide", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, KMOD_NUM, 0x6F},
      {"pad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 0x0D},
      {"return", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 0x0D},
      {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 0x1B},
      {"up", SDL_SCANCODE_UP, SDLK_UP, 0, 0x26},
      {"F12", SDL_SCANCODE_F12, SDLK_F12, 0, 0x7B},
      {"JP semicolon", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0, 0xBB},
      {"JP colon", SDL_SCANCODE_APOSTROPHE, SDLK_COLON, 0, 0xBA},
      {"JP at", SDL_SCANCODE_LEFTBRACKET, SDLK_AT, 0, 0xC0},
      {"JP left bracket", SDL_SCANCODE_RIGHTBRACKET, SDLK_LEFTBRACKET, 0, 0xDB},
      {"JP right bracket", SDL_SCANCODE_BACKSLASH, SDLK_RIGHTBRACKET, 0, 0xDD},
      {"JP caret", SDL_SCANCODE_EQUALS, SDLK_CARET, 0, 0xDE},
      {"JP minus", SDL_SCANCODE_MINUS, SDLK_MINUS, 0, 0xBD},
      {"JP yen key", SDL_SCANCODE_INTERNATIONAL3, SDLK_BACKSLASH, 0, 0xDC},
      {"JP ro key", SDL_SCANCODE_INTERNATIONAL1, SDLK_BACKSLASH, 0, 0xE2},
      {"comma", SDL_SCANCODE_COMMA, SDLK_COMMA, 0, 0xBC},
      {"period", SDL_SCANCODE_PERIOD, SDLK_PERIOD, 0, 0xBE},
      {"slash", SDL_SCANCODE_SLASH, SDLK_SLASH, 0, 0xBF},
      {"US equals by position", SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0, 0xDE},
      {"US quote by position", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 0, 0xBA},
      {"unknown", SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, 0, 0},
  };
  for (const KeyCase& c : cases) {
    // Value-initialised, so every keysym field the loop does not set is zero.
    SDL_Keysym key{};
    key.scancode = c.scancode;
    key.sym = c.sym;
    key.mod = c.mod;
    EXPECT_EQ(SdlKeyToVirtualKey(&key), c.vk) << c.what;
  }
  EXPECT_EQ(SdlKeyToVirtualKey(nullptr), 0);
}

TEST(SdlKeymap, EveryPunctuationCodeReachesTheTable) {
  std::set<int> tableVks;
  // The table has no stored length: the scan ends at the entry whose virtualKey is 0xFFFF.
  for (const VirtualKeyEntry* e = VirtualKeyTable; e->virtualKey != 0xFFFF; ++e)
    tableVks.insert(e->virtualKey);
  // These twelve codes are exactly the punctuation results the Table cases expect. std::hex prints
  // a missing one in hex, the same form the cases are written in.
  for (int vk : {0xBB, 0xBA, 0xDB, 0xDD, 0xC0, 0xE2, 0xBC, 0xDE, 0xBD, 0xDC, 0xBE, 0xBF})
    EXPECT_TRUE(tableVks.count(vk)) << std::hex << vk;
}

}  // namespace
