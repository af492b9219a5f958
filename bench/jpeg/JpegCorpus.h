// The pictures the JPEG benchmark and the calibration decode besides the
// tests' probe files: sound pictures as cameras, phones, scanners and other
// programs write them, and files built against the work model at the sizes
// they were found at.
#pragma once
#include <functional>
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

enum class PictureKind { Sound, Hostile };

// Every picture of the corpus whose name contains filter, then every probe
// file of the tests' lists (with the tests' sound photos when asked), each
// made when its turn comes.
void ForEachPicture(const char* filter, bool withTestPhotos,
                    const std::function<void(const char* name, PictureKind kind, const doctest::Bytes& data)>& each);
