// The pictures the JPEG benchmark and the calibration decode besides the
// tests' probe files: sound pictures as cameras, phones, scanners and other
// programs write them, and files built against the work model at the sizes
// they were found at.
#pragma once
#include <vector>

#include "DocFixtures.h"

struct CorpusPicture {
    const char* name;
    doctest::Bytes (*make)();
};

// Sound pictures: photos up to 100 MP (among them arithmetic-coded ones),
// scanned pages, small pictures.
const std::vector<CorpusPicture>& SoundCorpus();

// Files built against the model's blind spots: codes of 16 bits that zero
// bits decode as, restart intervals without data, sequential frames whose
// components come in hundreds of scans.
const std::vector<CorpusPicture>& HostileCorpus();
