// The built-in stroke font "TVLineDraw": one glyph text per character 32 to
// 126 in the Hershey coding (bearings "Ca", then point pairs; " R" lifts the
// pen). The cell: x 0 to 18 after the bearing, cap top -38, x-height -20,
// baseline -2, descender bottom +10; fixed pitch, advance 30.
#include "hershey.h"

namespace tarvex::fnt {

namespace {

constexpr const char* kStrokeGlyphs[95] = {
    "Ca",  // 32 ' '
    "CaL7LR RLZL\\",  // 33 '!'
    "CaI8I@ RO8O@",  // 34 '"'
    "CaI8G\\ RQ8O\\ RDDTD RDPTP",  // 35 '#'
    "CaT>O8I8D>DDIJOJTPTVO\\I\\DV RL8L\\",  // 36 '$'
    "CaU8C\\ RE8I8I>E>E8 ROVSVS\\O\\OV",  // 37 '%'
    "CaU\\GDG>K8O>ODCTCXG\\M\\UR",  // 38 '&'
    "CaL8L@",  // 39 "'"
    "CaO8I@ITO\\",  // 40 '('
    "CaI8O@OTI\\",  // 41 ')'
    "CaL>LP REBSL RSBEL",  // 42 '*'
    "CaLBLV RDLTL",  // 43 '+'
    "CaLZL\\Ib",  // 44 ','
    "CaELSL",  // 45 '-'
    "CaLZL\\",  // 46 '.'
    "CaU8C\\",  // 47 '/'
    "CaU>O8I8C>CVI\\O\\UVU> RC\\U8",  // 48 '0'
    "CaG>M8M\\ RG\\S\\",  // 49 '1'
    "CaD>J8O8U>UDC\\U\\",  // 50 '2'
    "CaD>I8P8U>UDPJIJ RPJUPUVP\\I\\DV",  // 51 '3'
    "CaP\\P8CRUR",  // 52 '4'
    "CaT8D8DJOJUPUVO\\D\\",  // 53 '5'
    "CaT>O8I8C>CVI\\O\\UVUPOJCJ",  // 54 '6'
    "CaC8U8I\\",  // 55 '7'
    "CaIJDDD>I8O8T>TDOJIJCPCVI\\O\\UVUPOJ",  // 56 '8'
    "CaUJIJCDC>I8O8U>UVO\\I\\DV",  // 57 '9'
    "CaLHLJ RLZL\\",  // 58 ':'
    "CaLHLJ RLZL\\Ib",  // 59 ';'
    "CaU>CLUZ",  // 60 '<'
    "CaDFTF RDRTR",  // 61 '='
    "CaC>ULCZ",  // 62 '>'
    "CaD>I8O8U>UDLJLR RLZL\\",  // 63 '?'
    "CaPRPDJDHJHNJRPRTPUJU@P8I8C@CTI\\S\\",  // 64 '@'
    "CaC\\L8U\\ RGNQN",  // 65 'A'
    "CaC\\C8O8T=TEOJCJ ROJUOUWO\\C\\",  // 66 'B'
    "CaU>O8I8C>CVI\\O\\UV",  // 67 'C'
    "CaC\\C8M8U@UTM\\C\\",  // 68 'D'
    "CaU8C8C\\U\\ RCJOJ",  // 69 'E'
    "CaU8C8C\\ RCJOJ",  // 70 'F'
    "CaU>O8I8C>CVI\\O\\UVUJMJ",  // 71 'G'
    "CaC8C\\ RCJUJ RU\\U8",  // 72 'H'
    "CaG8Q8 RL8L\\ RG\\Q\\",  // 73 'I'
    "CaK8U8 RQ8QVL\\H\\CV",  // 74 'J'
    "CaC8C\\ RU8CP RHKU\\",  // 75 'K'
    "CaC8C\\U\\",  // 76 'L'
    "CaC\\C8LJU8U\\",  // 77 'M'
    "CaC\\C8U\\U8",  // 78 'N'
    "CaI8C>CVI\\O\\UVU>O8I8",  // 79 'O'
    "CaC\\C8O8U>UFOLCL",  // 80 'P'
    "CaI8C>CVI\\O\\UVU>O8I8 RNTU`",  // 81 'Q'
    "CaC\\C8O8U>UFOLCL RMLU\\",  // 82 'R'
    "CaU>O8I8C>CDIJOJUPUVO\\I\\CV",  // 83 'S'
    "CaC8U8 RL8L\\",  // 84 'T'
    "CaC8CVI\\O\\UVU8",  // 85 'U'
    "CaC8L\\U8",  // 86 'V'
    "CaC8G\\LHQ\\U8",  // 87 'W'
    "CaC8U\\ RC\\U8",  // 88 'X'
    "CaC8LJU8 RLJL\\",  // 89 'Y'
    "CaC8U8C\\U\\",  // 90 'Z'
    "CaP8I8IdPd",  // 91 '['
    "CaC8U\\",  // 92 backslash
    "CaH8O8OdHd",  // 93 ']'
    "CaFBL8RB",  // 94 '^'
    "CaCdUd",  // 95 '_'
    "CaI8O@",  // 96 '`'
    "CaELIJPJTNT\\ RTRIRDTDXI\\O\\TX",  // 97 'a'
    "CaC8C\\ RCPIJOJUPUVO\\I\\CV",  // 98 'b'
    "CaUNQJHJCNCXH\\Q\\UX",  // 99 'c'
    "CaU8U\\ RUPOJIJCPCVI\\O\\UV",  // 100 'd'
    "CaCRURUNQJHJCNCXH\\Q\\UX",  // 101 'e'
    "CaT<P8L8H<H\\ RCJPJ",  // 102 'f'
    "CaCbIhOhUbUPOJIJCPCVI\\O\\UW",  // 103 'g'
    "CaC8C\\ RCPIJOJUPU\\",  // 104 'h'
    "CaLJL\\ RL@LB",  // 105 'i'
    "CaOJObIhEh RO@OB",  // 106 'j'
    "CaC8C\\ RSJCT RIPT\\",  // 107 'k'
    "CaH8L8LXP\\",  // 108 'l'
    "CaC\\CJ RCNGJLNL\\ RLNQJUNU\\",  // 109 'm'
    "CaC\\CJ RCPIJOJUPU\\",  // 110 'n'
    "CaIJCPCVI\\O\\UVUPOJIJ",  // 111 'o'
    "CaChCJ RCPIJOJUPUVO\\I\\CV",  // 112 'p'
    "CaUhUJ RUPOJIJCPCVI\\O\\UV",  // 113 'q'
    "CaEJE\\ RERMJTJ",  // 114 'r'
    "CaUMPJHJCMHRPTUYP\\H\\CY",  // 115 's'
    "CaH@HXL\\Q\\ RCJPJ",  // 116 't'
    "CaCJCVI\\O\\UV RUJU\\",  // 117 'u'
    "CaCJL\\UJ",  // 118 'v'
    "CaCJG\\LPQ\\UJ",  // 119 'w'
    "CaCJU\\ RC\\UJ",  // 120 'x'
    "CaCJL\\ RUJIhEh",  // 121 'y'
    "CaCJUJC\\U\\",  // 122 'z'
    "CaP8L<LHHJLLL`Pd",  // 123 '{'
    "CaL8Ld",  // 124 '|'
    "CaH8L<LHPJLLL`Hd",  // 125 '}'
    "CaDNHJLLPNTJ",  // 126 '~'
};

}  // namespace

const char* strokeFontGlyph(uint16_t code) {
  if (code < kStrokeFirst || code > kStrokeLast) return nullptr;
  return kStrokeGlyphs[code - kStrokeFirst];
}

}  // namespace tarvex::fnt
