/* The scanner back end of the scan services and the TWAIN wrapper: SANE,
 * loaded at run time (libsane.so.1). It lists the devices, opens one, sets
 * the options a caller chose by name and reads pages into memory as
 * bilevel, grey or RGB rows, and writes such a page as a BMP file. */
#ifndef TARVEXPLAT_TWAIN_SANE_DEVICE_H
#define TARVEXPLAT_TWAIN_SANE_DEVICE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace platint::sane {

// A scanned page, top row first: kind 1 (bits, most significant first, 1 is
// black), 8 (grey bytes) or 24 (red, green, blue bytes); rows packed.
struct Page {
  int width = 0;
  int height = 0;
  int kind = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> rows;
};

// Starts SANE unless it runs already (true when it runs). It stays started
// for the rest of the process.
bool start();
// Tests: stops SANE, so that the next start reads its configuration again;
// false (nothing done) while a device is open.
bool restart();

// The names of the devices SANE finds, asked anew on every call (none
// while SANE is not started).
std::vector<std::string> devices();

// The device used when none is chosen: the chosen one while SANE lists it,
// else the first listed; empty when there is none.
std::string defaultDevice();
void chooseDevice(const std::string& name);

// Options set on every device opened from now on, by SANE's option name and
// a value as text ("yes"/"no" for switches, numbers, words).
void setOption(const std::string& name, const std::string& value);
void clearOptions();

// Whether the opened device feeds pages from a document feeder.
struct Device;
Device* openDevice(const std::string& name);
void closeDevice(Device* device);
bool isFeeder(const Device* device);

// Starts the next page: 0 a page comes, 1 no more documents (feeder empty),
// -1 any other failure.
int startPage(Device* device);
// Reads the started page; false (and an empty page) on failure. The device
// is ready for the next start afterwards.
bool readPage(Device* device, Page& out);
// Ends a started page without reading it.
void cancelPage(Device* device);

// True while the scan services are open over SANE: the scanner
// commands are available then.
bool servicesOpenOnSane();

// Writes the page as an uncompressed BMP file: 0, or -1 (no file left).
int writeBmp(const Page& page, const char* fileName);

}  // namespace platint::sane

#endif
