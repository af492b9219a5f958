// The lines written so far (for tests, until the family library's log file is read).
#pragma once
#include <string>
#include <vector>
std::vector<std::wstring> UpdaterLogStandInLines();
void UpdaterLogStandInClear();
