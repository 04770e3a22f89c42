// Window message numbers the input code reacts to (the values of the
// Windows messages they stand for).
#pragma once

// Named constants for window message numbers, composition-string flags and IME notification codes.
// The mouse move and button messages here are the ones whose position MouseInputOnMessage stores,
// and the other groups belong with the IME messages.
constexpr unsigned QV_WM_KEYDOWN = 0x0100;
constexpr unsigned QV_WM_CHAR = 0x0102;
constexpr unsigned QV_WM_MOUSEMOVE = 0x0200;
constexpr unsigned QV_WM_LBUTTONDOWN = 0x0201;
constexpr unsigned QV_WM_LBUTTONUP = 0x0202;
constexpr unsigned QV_WM_RBUTTONDOWN = 0x0204;
constexpr unsigned QV_WM_RBUTTONUP = 0x0205;
constexpr unsigned QV_WM_MBUTTONDOWN = 0x0207;
constexpr unsigned QV_WM_MBUTTONUP = 0x0208;
constexpr unsigned QV_WM_IME_STARTCOMPOSITION = 0x010D;
constexpr unsigned QV_WM_IME_ENDCOMPOSITION = 0x010E;
constexpr unsigned QV_WM_IME_COMPOSITION = 0x010F;
constexpr unsigned QV_WM_IME_SETCONTEXT = 0x0281;
constexpr unsigned QV_WM_IME_NOTIFY = 0x0282;

// Each composition flag is a distinct single bit, so several can be OR-ed into one mask and tested
// with a bitwise AND.
constexpr unsigned QV_GCS_COMPATTR = 0x0010;
constexpr unsigned QV_GCS_COMPCLAUSE = 0x0020;
constexpr unsigned QV_GCS_CURSORPOS = 0x0080;
constexpr unsigned QV_GCS_COMPSTR = 0x0008;
constexpr unsigned QV_GCS_RESULTSTR = 0x0800;

// These notification codes are plain numbers, not bits: 3 and 5 share bit 0, so compare them for
// equality instead of masking.
constexpr unsigned QV_IMN_CHANGECANDIDATE = 3;
constexpr unsigned QV_IMN_CLOSECANDIDATE = 4;
constexpr unsigned QV_IMN_OPENCANDIDATE = 5;
constexpr unsigned QV_IMN_SETOPENSTATUS = 8;
constexpr unsigned QV_IMN_SETCANDIDATEPOS = 9;
