/*
 * Pairs each text identifier with the Japanese string shown for it (the credit line, the rule and
 * control lines, the result messages and the replay prompts) and publishes the table together with
 * its entry count.
 */
#include "texts.h"

const GameTextEntry GameTextTable[] = {
    {TEXT_CREDIT, "プログラミング基礎コンテスト作品"},
    {TEXT_RULE_0, "目的"},
    {TEXT_RULE_16, "正方形の頂点を構成する"},
    {TEXT_RULE_32, "ように石を置くことだ."},
    {TEXT_RULE_64, "ルール"},
    {TEXT_RULE_80, "交互に石を置くまたは行"},
    {TEXT_RULE_96, "（列）を入れ替えて目的"},
    {TEXT_RULE_112, "に沿った形を作れば勝ち."},
    {TEXT_RULE_128, "先手の黒は行, 後手の白"},
    {TEXT_RULE_144, "は列を入れ替えることが"},
    {TEXT_RULE_160, "できるぞ."},
    {TEXT_RULE_176, "ただし, 入れ替えても変"},
    {TEXT_RULE_192, "化しない場合は入れ替え"},
    {TEXT_RULE_208, "できないから注意だ."},
    {TEXT_RULE_240, "操作方法"},
    {TEXT_RULE_256, "矢印キーで移動"},
    {TEXT_RULE_272, "Zキーで選択"},
    {TEXT_RULE_288, "Xキーでモードチェンジ"},
    {TEXT_DRAW, "引き分け"},
    {TEXT_WHITE_WINS, "白の勝ち"},
    {TEXT_BLACK_WINS, "黒の勝ち"},
    {TEXT_AGAIN, "Zキーでもう一度"},
    {TEXT_TO_TITLE, "Xキーでタイトルへ"},
};
// Derived from the array's size, so it stays right as entries are added or removed; here it is 23.
const int GameTextCount = sizeof GameTextTable / sizeof GameTextTable[0];
