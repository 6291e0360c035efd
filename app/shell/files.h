// File counting over the current folder and the folder tree, with a per-file callback.
#pragma once

#include <cstdint>

using DgFileCallback = int16_t (*)(const char *name); // 0 stops the listing

void DgSetFileCallback(DgFileCallback callback);
int DgCountFiles(const char *pattern, int16_t *status);
// pwNotWalked, when given, counts the folders the walk could not take whole: one whose
// path cannot be read (its subfolders) or one that cannot be entered (the rest of its
// parent's listing).
uint16_t DgCountFilesTree(const char *pattern, int16_t *status, uint16_t *pwNotWalked = nullptr);
