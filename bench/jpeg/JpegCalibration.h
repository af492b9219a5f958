// The calibration of the decoding work's charges against the decoder
// (JpegCalibration.cpp).
#pragma once
#include <vector>

#include "DocFixtures.h"

struct CorpusPicture {
    const char* name;
    doctest::Bytes (*make)();
};

// Sound pictures: photos up to 100 MP, scanned pages, small pictures.
const std::vector<CorpusPicture>& SoundCorpus();

// Prints the charge, the decode times and the time per unit of every
// picture whose name contains filter; writes each picture into the folder
// keep when given (NNN.jpg, in the order printed).
int RunCalibration(const char* filter, const wchar_t* keep);
