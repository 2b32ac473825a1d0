#pragma once
// The program's Japanese face names ("ＭＳ ゴシック" fixed pitch, "ＭＳ Ｐゴシック" and
// "標準ゴシック" proportional) stand for installed Japanese Gothic fonts in widgets,
// as CPainterDC::SubstituteFace does for drawing. Call once at start-up.
void InstallFontSubstitutions();
