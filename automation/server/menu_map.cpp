/* The menu command map: for each menu command a client can intercept or
 * switch, its number in the execute language, its number in the client
 * library and the main program's command id; five lookups translate
 * between them. */
#include <array>
#include <cstdint>
#include <iterator>

#include "server_internal.h"

namespace tarvex::api {
namespace {

// One command in three numberings, which can differ within a row: 243 in dde is 244 in client and
// 1170 in frame. A single linear search serves the table, and the entry points below choose which
// field is matched and which is returned. Nothing is changed at run time, so the lookups can be
// called in any order.
struct MenuCommandRow {
  uint16_t dde;
  uint16_t client;
  uint16_t frame;
};

// Searched from the top, ended by a row of zeros.
constexpr MenuCommandRow kMenuCommandMap[] = {
    {100, 100, 1024},
    {101, 101, 1025},
    {102, 102, 1026},
    {104, 104, 1028},
    {105, 105, 1029},
    {108, 108, 1032},
    {109, 109, 1033},
    {116, 116, 1040},
    {120, 120, 1047},
    {121, 121, 1048},
    {150, 150, 1074},
    {151, 151, 1075},
    {152, 152, 1076},
    {153, 153, 1077},
    {154, 154, 1078},
    {155, 155, 1079},
    {157, 157, 1082},
    {160, 160, 1083},
    {200, 200, 1124},
    {201, 201, 1125},
    {202, 202, 1126},
    {203, 203, 1127},
    {204, 204, 1128},
    {206, 206, 1130},
    {207, 207, 1131},
    {208, 208, 1132},
    {209, 209, 1133},
    {210, 210, 1134},
    {211, 211, 1135},
    {212, 212, 1136},
    {214, 214, 1138},
    {215, 215, 1139},
    {227, 227, 1151},
    {228, 228, 1152},
    {229, 229, 1153},
    {233, 233, 1157},
    {235, 235, 1160},
    {239, 239, 1164},
    {242, 242, 1167},
    {243, 244, 1170},
    {244, 243, 1171},
    {245, 245, 1141},
    {307, 307, 1211},
    {317, 317, 1221},
    {318, 318, 1224},
    {350, 350, 1234},
    {351, 351, 1235},
    {352, 352, 1236},
    {353, 353, 1237},
    {354, 354, 1238},
    {355, 355, 1239},
    {356, 356, 1240},
    {357, 357, 1241},
    {358, 358, 1242},
    {359, 359, 1243},
    {360, 360, 1244},
    {361, 361, 1245},
    {362, 362, 1246},
    {364, 364, 1248},
    {365, 365, 1249},
    {366, 366, 1250},
    {367, 367, 1251},
    {369, 369, 1253},
    {370, 370, 1254},
    {401, 401, 1285},
    {404, 404, 1288},
    {405, 405, 1289},
    {406, 406, 1290},
    {407, 407, 1291},
    {409, 409, 1293},
    {410, 410, 1294},
    {413, 413, 1297},
    {414, 414, 1298},
    {416, 416, 1300},
    {417, 417, 1301},
    {450, 450, 1324},
    {451, 451, 1325},
    {452, 452, 1326},
    {453, 453, 1327},
    {454, 454, 1328},
    {455, 455, 1329},
    {456, 456, 1330},
    {457, 457, 1331},
    {469, 469, 1333},
    {470, 471, 1334},
    {471, 470, 1344},
    {472, 471, 1345},
    {473, 472, 1346},
    {474, 473, 1347},
    {475, 474, 1348},
    {476, 475, 1349},
    {477, 476, 1350},
    {478, 477, 1351},
    {479, 478, 1352},
    {480, 479, 1353},
    {481, 480, 1354},
    {482, 481, 1355},
    {483, 482, 1356},
    {484, 483, 1357},
    {485, 484, 1358},
    {486, 485, 1359},
    {487, 486, 1360},
    {488, 487, 1361},
    {500, 500, 1374},
    {501, 501, 1375},
    {502, 502, 1376},
    {503, 503, 1377},
    {505, 505, 1379},
    {507, 507, 1381},
    {508, 508, 1382},
    {514, 514, 1387},
    {515, 515, 1400},
    {516, 516, 1395},
    {517, 517, 1401},
    {521, 521, 1428},
    {522, 522, 1410},
    {550, 550, 1444},
    {551, 551, 1445},
    {552, 552, 1446},
    {554, 554, 1448},
    {555, 555, 1449},
    {556, 556, 1450},
    {600, 600, 1524},
    {602, 602, 1526},
    {603, 603, 1527},
    {604, 604, 1528},
    {605, 605, 1529},
    {606, 606, 1530},
    {607, 607, 1531},
    {608, 609, 1533},
    {609, 610, 1534},
    {610, 608, 1532},
    {0, 0, 0},
};
// Counts 132 command rows and the closing row of zeros; a row added or dropped stops the build
// until this number is changed with it.
static_assert(std::size(kMenuCommandMap) == 133);

// Ids above this are not menu numbers of the map and pass unchanged.
constexpr int32_t kLargestMenuNumber = 4096;

using Column = uint16_t MenuCommandRow::*;

// The two member pointers select the columns at the call, so one loop covers every direction of
// translation.
int32_t lookUp(int32_t id, Column from, Column to) {
  // 4097 comes back as 4097, while 4096 itself is still searched for. A caller therefore can't
  // take a nonzero result as proof that the id has a row.
  if (id > kLargestMenuNumber) return id;
  for (const MenuCommandRow& row : kMenuCommandMap) {
    // Only a row with all three fields zero ends the search, so new rows belong above it; one
    // placed below would never be reached.
    if (row.dde == 0 && row.client == 0 && row.frame == 0) break;
    // The first match wins, which makes row order matter: client 471 stands in the rows of dde 470
    // and 472, and translates to frame 1334 from the upper one.
    if (row.*from == id) return row.*to;
  }
  // Zero means no row matched; negative ids end here too, since the columns are unsigned.
  return 0;
}

}  // namespace
}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

// Dde 608 gives client 609.
TARVEX_API int32_t api_DdeToClientMenuID(int32_t id) {
  return lookUp(id, &MenuCommandRow::dde, &MenuCommandRow::client);
}
// Client 608 gives frame 1532, from the row of dde 610.
TARVEX_API int32_t api_ClientToFrameMenuID(int32_t id) {
  return lookUp(id, &MenuCommandRow::client, &MenuCommandRow::frame);
}
// Frame 1171 gives client 243. Notifications of kind 19 use this to put the client's number into
// the record they send.
TARVEX_API int32_t api_FrameToClientMenuID(int32_t id) {
  return lookUp(id, &MenuCommandRow::frame, &MenuCommandRow::client);
}
// Frame 1171 gives dde 244, where the client number would be 243.
TARVEX_API int32_t api_FrameToDdeMenuID(int32_t id) {
  return lookUp(id, &MenuCommandRow::frame, &MenuCommandRow::dde);
}
// Client 610 gives dde 609.
TARVEX_API int32_t api_ClientToDdeMenuID(int32_t id) {
  return lookUp(id, &MenuCommandRow::client, &MenuCommandRow::dde);
}
// The closing row of zeros is left out, so the result is 132.
TARVEX_API int32_t api_MenuCommandMapRows(void) { return static_cast<int32_t>(std::size(kMenuCommandMap)) - 1; }

}  // extern "C"
