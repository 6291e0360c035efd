// PNG screenshots of the LCD.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class Lcd;

// Writes 0xRRGGBB pixels as an RGB PNG; empty on success, else the reason.
std::string WritePng(const std::string &path, int width, int height,
                     const std::vector<uint32_t> &pixels);
std::string WriteScreenshot(const std::string &path, const Lcd &lcd);
// The same PNG in memory (reports embed screens); empty when it cannot be encoded.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint32_t> &pixels);
// Reads an RGB(A) PNG back (tests compare screenshots); empty on success.
std::string ReadPng(const std::string &path, int *width, int *height,
                    std::vector<uint32_t> *pixels);

} // namespace sim
