#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "engine/input/input.h"

namespace {

TEST(VirtualKeyTable, HundredPairsEndedByMarker) {
  int n = 0;
  while (VirtualKeyTable[n].virtualKey != 0xFFFF) ++n;
  EXPECT_EQ(n, 100);
}

TEST(VirtualKeyTable, EachKeyCodeHasOneSource) {
  // Two virtual keys writing the same DIK entry would make one overwrite the other.
  std::set<int> diks;
  for (const VirtualKeyEntry* e = VirtualKeyTable; e->virtualKey != 0xFFFF; ++e)
    EXPECT_TRUE(diks.insert(e->dik).second) << std::hex << e->dik;
}

struct MapCase {
  const char* what;
  int vk;
  std::set<int> diks;   // entries set to 0x80
};

TEST(MapVirtualKeyState, Table) {
  const MapCase cases[] = {
      {"Z", 0x5A, {0x2C}},          {"X", 0x58, {0x2D}},
      {"Enter feeds both Return and pad Enter", 0x0D, {0x1C, 0x9C}},
      {"Escape", 0x1B, {0x01}},     {"Up", 0x26, {0xC8}},
      {"Left", 0x25, {0xCB}},       {"Right", 0x27, {0xCD}},
      {"Down", 0x28, {0xD0}},       {"0", 0x30, {0x0B}},
      {"1", 0x31, {0x02}},          {"pad 0", 0x60, {0x52}},
      {"pad divide", 0x6F, {0xB5}}, {"right shift", 0xA1, {0x36}},
      {"right ctrl", 0xA3, {0x9D}}, {"colon", 0xBA, {0x92}},
      {"yen", 0xDC, {0x7D}},        {"F11", 0x7A, {0x57}},
      {"Pause", 0x13, {0xC5}},      {"generic shift is not in the table", 0x10, {}},
      {"mouse button is not a key", 0x01, {}},
  };
  for (const MapCase& c : cases) {
    uint8_t vk[256] = {}, dik[256];
    std::memset(dik, 0x55, sizeof dik);   // stale contents must be cleared
    vk[c.vk] = 0x80;
    MapVirtualKeyState(vk, dik);
    for (int i = 0; i < 256; ++i)
      EXPECT_EQ(dik[i], c.diks.count(i) ? 0x80 : 0) << c.what << " entry " << std::hex << i;
  }
}

TEST(MapVirtualKeyState, ToggleBitIsCopiedButIsNotHeld) {
  // Caps Lock toggled on but not held: bit 0 only; the public read takes bit 7.
  uint8_t vk[256] = {}, dik[256];
  vk[0x14] = 0x01;
  MapVirtualKeyState(vk, dik);
  EXPECT_EQ(dik[0x3A], 0x01);
  EXPECT_EQ((dik[0x3A] >> 7) & 1, 0);
}

}  // namespace
