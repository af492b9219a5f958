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
    // Turned by 270 degrees too (every picture is turned by 90, and by 180
    // when a turn goes through its pixels).
    bool everyTurn = false;
    // Also shown as the page of a PDF that this system wrote, turned by 90
    // degrees there (the preview's picture of the page).
    bool inPdf = false;
};

// Sound pictures: photos up to 100 MP (among them arithmetic-coded ones,
// CMYK and photos in bit planes of 482 scans), scanned pages, small
// pictures.
const std::vector<CorpusPicture>& SoundCorpus();

// Files built against the model's blind spots: codes of 16 bits that zero
// bits decode as, restart intervals without data, sequential frames whose
// components come in hundreds of scans; and files the decoder reads whose
// cost lies outside their scans or in few bytes a block: hundreds of
// megabytes of segments or restart markers before the frame, one large
// coefficient in every block of the largest frames.
const std::vector<CorpusPicture>& HostileCorpus();

enum class PictureKind { Sound, Hostile };

// Every picture of the corpus whose name contains filter, then every probe
// file of the tests' lists (with the tests' sound photos when asked), each
// made when its turn comes.
void ForEachPicture(const char* filter, bool withTestPhotos,
                    const std::function<void(const char* name, PictureKind kind, const doctest::Bytes& data)>& each);
// The same with the corpus's entry of each picture (null for a probe).
void ForEachPicture(const char* filter, bool withTestPhotos,
                    const std::function<void(const char* name, PictureKind kind, const CorpusPicture* picture,
                                             const doctest::Bytes& data)>& each);
