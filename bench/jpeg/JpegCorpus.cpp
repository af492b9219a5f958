// The benchmark's corpus (JpegCorpus.h).
#include "JpegCorpus.h"

#include <algorithm>
#include <cstring>

#include "JpegProbes.h"

namespace {

using doctest::Bytes;
using doctest::JpegWriter;
using doctest::Photo;

constexpr Photo::Sampling k420 = Photo::Sampling::S420, k444 = Photo::Sampling::S444, k422 = Photo::Sampling::S422,
                          kGrey = Photo::Sampling::Grey;

const std::vector<JpegWriter::Component> kThree2x2And2x1 = {{2, 2}, {2, 2}, {2, 1}};
const std::vector<JpegWriter::Component> k420Frame = {{2, 2}, {1, 1}, {1, 1}};

// A progressive grey frame: a DC scan of a bit a block, then an AC first
// scan of the band 1 to 63 with a restart after every block and no data,
// its zero bits a coefficient under a code of 16 bits.
Bytes ProgressiveRestartEveryBlockLongCodes(int width, int height)
{
    return JpegWriter().Jfif().Tables(false).Huffman(0, 1, {0x00}).Huffman(1, 16, {0x01})
        .Frame(0xC2, width, height, {{1, 1}}).Scan({1}, 0, 0, 0, 0, JpegWriter::BitPerBlock(width, height))
        .Restart(1).Scan({1}, 1, 63, 0, 0).Restarts(JpegWriter::Mcus(width, height, {{1, 1}}) - 1).End();
}

// A photo's scan written again and again after a first scan of its last
// component alone (blocks of a DC difference of 0 and an end of block, four
// zero bits each under the standard tables): a sequential frame whose every
// scan decodes every block again into the coefficients kept.
Bytes PhotoScanRepeated(int side, int scans)
{
    const Bytes photo = doctest::PhotoJpeg({side, side, 75, k420, false, false, 0, 2});
    size_t sos = 2;
    while (sos + 4 <= photo.size() && !(photo[sos] == 0xFF && photo[sos + 1] == 0xDA)) {
        sos += 2 + ((photo[sos + 2] << 8) | photo[sos + 3]);
    }
    Bytes out(photo.begin(), photo.begin() + static_cast<long>(sos));
    const size_t chromaBlocks = static_cast<size_t>((side + 15) / 16) * static_cast<size_t>((side + 15) / 16);
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x03, 0x11, 0x00, 0x3F, 0x00});
    out.insert(out.end(), (chromaBlocks * 4 + 7) / 8, 0);
    for (int i = 0; i < scans; ++i) {
        out.insert(out.end(), photo.begin() + static_cast<long>(sos), photo.end() - 2);
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// The picture with count copies of the pattern put in after its first
// segment (its JFIF segment), written as whole copies of what is already
// written, so that half a gigabyte takes a moment.
Bytes AfterFirstSegment(const Bytes& jpeg, const Bytes& pattern, size_t count)
{
    const size_t at = 4 + ((jpeg[4] << 8) | jpeg[5]);
    const size_t filler = pattern.size() * count;
    Bytes out(jpeg.size() + filler);
    std::memcpy(out.data(), jpeg.data(), at);
    unsigned char* const from = out.data() + at;
    size_t done = std::min(pattern.size(), filler);
    std::memcpy(from, pattern.data(), done);
    while (done < filler) {
        const size_t more = std::min(done, filler - done);
        std::memcpy(from + done, from, more);
        done += more;
    }
    std::memcpy(from + filler, jpeg.data() + at, jpeg.size() - at);
    return out;
}

// Comment segments of no text: four bytes each.
Bytes AfterEmptyComments(const Bytes& jpeg, size_t n) { return AfterFirstSegment(jpeg, {0xFF, 0xFE, 0x00, 0x02}, n); }

// n restart markers, RST0 to RST7 in turn, which the decoder passes over
// between segments as markers of no length.
Bytes AfterRestartMarkers(const Bytes& jpeg, size_t n)
{
    const Bytes eight = {0xFF, 0xD0, 0xFF, 0xD1, 0xFF, 0xD2, 0xFF, 0xD3, 0xFF, 0xD4, 0xFF, 0xD5, 0xFF, 0xD6, 0xFF, 0xD7};
    Bytes out = AfterFirstSegment(jpeg, eight, n / 8);
    const size_t at = 4 + ((jpeg[4] << 8) | jpeg[5]);
    out.insert(out.begin() + static_cast<long>(at), eight.begin(), eight.begin() + static_cast<long>(2 * (n % 8)));
    return out;
}

// n APP1 segments of the most length (65,537 bytes with their markers), of
// zeros.
Bytes AfterLargestAppSegments(const Bytes& jpeg, size_t n)
{
    Bytes segment(65537, 0);
    segment[0] = 0xFF;
    segment[1] = 0xE1;
    segment[2] = segment[3] = 0xFF;
    return AfterFirstSegment(jpeg, segment, n);
}

// One Huffman-coded coefficient of about 1,000 at the last position of the
// zigzag order in every block, its sign and low bits varying: about two bytes
// a block of a large frame, and every block a whole inverse transform.
Bytes OneLargeCoefficient(int width, int height, doctest::CoefficientPicture::Layout layout, bool colour)
{
    doctest::CoefficientPicture p;
    p.width = width;
    p.height = height;
    p.colour = colour;
    p.arithmetic = false;
    p.layout = layout;
    p.lastAc = 1023;
    return doctest::CoefficientJpeg(p);
}

}  // namespace

const std::vector<CorpusPicture>& SoundCorpus()
{
    static const std::vector<CorpusPicture> corpus = {
        {"photo 100 MP progressive 4:2:0 q75", [] { return doctest::PhotoJpeg({10000, 10000, 75, k420, true}); }},
        {"photo 100 MP progressive 4:2:0 q85", [] { return doctest::PhotoJpeg({10000, 10000, 85, k420, true}); }},
        {"photo 100 MP progressive 4:2:0 q95", [] { return doctest::PhotoJpeg({10000, 10000, 95, k420, true}); }},
        {"photo 100 MP progressive 4:2:0 q85, restarts",
         [] { return doctest::PhotoJpeg({10000, 10000, 85, k420, true, false, 1}); }},
        {"photo 100 MP baseline 4:2:0 q75", [] { return doctest::PhotoJpeg({10000, 10000, 75, k420, false}); }},
        {"photo 100 MP baseline 4:2:0 q95", [] { return doctest::PhotoJpeg({10000, 10000, 95, k420, false}); }},
        {"photo 100 MP baseline 4:2:0 q95, restarts",
         [] { return doctest::PhotoJpeg({10000, 10000, 95, k420, false, false, 1}); }},
        {"photo 100 MP baseline 4:4:4 q90", [] { return doctest::PhotoJpeg({10000, 10000, 90, k444, false}); }},
        {"photo 50 MP progressive 4:4:4 q90", [] { return doctest::PhotoJpeg({8660, 5773, 90, k444, true}); }},
        {"photo 50 MP baseline 4:2:2 q95", [] { return doctest::PhotoJpeg({8660, 5773, 95, k422, false}); }},
        {"A3 600 dpi baseline 4:4:4 q95", [] { return doctest::PhotoJpeg({7016, 9921, 95, k444, false}); }, true},
        {"photo 24 MP progressive 4:4:4 q95", [] { return doctest::PhotoJpeg({6000, 4000, 95, k444, true}); }},
        {"photo 24 MP progressive 4:2:0 q92", [] { return doctest::PhotoJpeg({6000, 4000, 92, k420, true}); }},
        {"photo 24 MP progressive 4:2:0 q75", [] { return doctest::PhotoJpeg({6000, 4000, 75, k420, true}); }},
        {"photo 24 MP progressive grey q90", [] { return doctest::PhotoJpeg({6000, 4000, 90, kGrey, true}); }},
        {"photo 24 MP baseline 4:4:4 q95", [] { return doctest::PhotoJpeg({6000, 4000, 95, k444, false}); }, false,
         true},
        {"photo 24 MP baseline 4:2:0 q92", [] { return doctest::PhotoJpeg({6000, 4000, 92, k420, false}); }},
        {"photo 24 MP baseline 4:2:0 q85, restarts",
         [] { return doctest::PhotoJpeg({6000, 4000, 85, k420, false, false, 1}); }},
        {"photo 24 MP baseline grey q90", [] { return doctest::PhotoJpeg({6000, 4000, 90, kGrey, false}); }},
        {"phone 12 MP progressive 4:2:0 q92", [] { return doctest::PhotoJpeg({4032, 3024, 92, k420, true}); }},
        {"phone 12 MP baseline 4:2:0 q92", [] { return doctest::PhotoJpeg({4032, 3024, 92, k420, false}); }},
        {"phone 12 MP baseline 4:2:2 q95", [] { return doctest::PhotoJpeg({4032, 3024, 95, k422, false}); }},
        {"picture 2 MP progressive 4:2:0 q85", [] { return doctest::PhotoJpeg({1600, 1200, 85, k420, true}); }},
        {"picture 2 MP baseline 4:2:0 q85", [] { return doctest::PhotoJpeg({1600, 1200, 85, k420, false}); }},
        {"picture 640 x 480 baseline 4:2:0 q85", [] { return doctest::PhotoJpeg({640, 480, 85, k420, false}); }},
        {"scanned page A4 300 dpi colour", [] { return doctest::MakeJpeg(2480, 3508, false, true); }},
        {"scanned page A4 300 dpi grey", [] { return doctest::MakeJpeg(2480, 3508, true, true); }},
        {"scanned page A4 600 dpi colour", [] { return doctest::MakeJpeg(4960, 7016, false, true); }},
        {"scanned page A4 600 dpi grey", [] { return doctest::MakeJpeg(4960, 7016, true, true); }},
        {"scanned page A4 150 dpi colour", [] { return doctest::MakeJpeg(1240, 1754, false, true); }},
        {"largest scanned page, colour 300 dpi", doctest::LargestScannedPage},
        {"largest scanned page, grey 300 dpi", [] { return doctest::MakeJpeg(2592, 10577, true, true); }},
        {"largest scanned page, progressive", [] { return doctest::MakeJpeg(2592, 10577, false, true, -1, true); }},
        {"arithmetic A4 300 dpi 4:2:0 q85", [] { return doctest::PhotoJpeg({2480, 3508, 85, k420, false, true}); }},
        {"arithmetic A4 300 dpi 4:2:0 q85 progressive",
         [] { return doctest::PhotoJpeg({2480, 3508, 85, k420, true, true}); }},
        // As the encoder's own program writes them with arithmetic coding
        // (4:2:0, quality 75), and as arithmetic-coded copies of 4:4:4
        // camera photos are (quality 92).
        {"arithmetic photo 16 MP 4:2:0 q75", [] { return doctest::PhotoJpeg({4928, 3264, 75, k420, false, true}); }},
        {"arithmetic photo 24 MP 4:2:0 q75", [] { return doctest::PhotoJpeg({6000, 4000, 75, k420, false, true}); }},
        {"arithmetic photo 24 MP progressive 4:2:0 q75",
         [] { return doctest::PhotoJpeg({6000, 4000, 75, k420, true, true}); }},
        {"arithmetic photo 14.7 MP 4:4:4 q92", [] { return doctest::PhotoJpeg({4704, 3136, 92, k444, false, true}); }},
        {"arithmetic photo 9.2 MP 4:4:4 q92", [] { return doctest::PhotoJpeg({3712, 2480, 92, k444, false, true}); }},
        // Photos as cameras and their programs write them at the most data
        // their kind has (the noise chosen so): progressive in the bit planes
        // of 482 scans, arithmetic coded at 24 to 100 MP, an arithmetic-coded
        // copy of a smooth wallpaper, CMYK of 60 MB, and a frame not a whole
        // number of MCUs down, whose turn by 90 degrees goes through the
        // pixels.
        {"photo 75 MP progressive 4:4:4 q92", [] { return doctest::PhotoJpeg({10000, 7500, 92, k444, true, false, 0, 18}); }},
        {"photo 100 MP progressive 4:2:0 q92",
         [] { return doctest::PhotoJpeg({10000, 10000, 92, k420, true, false, 0, 18}); }},
        {"photo 24 MP progressive 4:4:4 q92, 482 scans of bit planes",
         [] { return doctest::PhotoJpeg({6000, 4000, 92, k444, true, false, 0, 17, true}); }},
        {"phone 12 MP progressive 4:4:4 q92, 482 scans of bit planes",
         [] { return doctest::PhotoJpeg({4032, 3024, 92, k444, true, false, 0, 17, true}); }},
        {"arithmetic photo 24 MP progressive 4:4:4 q95",
         [] { return doctest::PhotoJpeg({6000, 4000, 95, k444, true, true, 0, 16}); }},
        {"arithmetic photo 100 MP 4:2:0 q92",
         [] { return doctest::PhotoJpeg({10000, 10000, 92, k420, false, true, 0, 17}); }},
        {"arithmetic photo 6,900 x 4,000 4:4:4 q95",
         [] { return doctest::PhotoJpeg({6900, 4000, 95, k444, false, true, 0, 20}); }},
        {"arithmetic copy of a wallpaper 5,120 x 2,880 4:4:4 q90",
         [] { return doctest::ArithmeticCopy(doctest::PhotoJpeg({5120, 2880, 90, k444, false, false, 0, 4})); }},
        {"CMYK photo 7,600 x 7,605 q90",
         [] {
             return doctest::AdobePhotoJpeg({7600, 7605, 90, k444, false, false, 0, 14}, doctest::AdobeColours::Cmyk);
         }},
        {"photo 9,000 x 9,001 baseline 4:4:4 q90", [] { return doctest::PhotoJpeg({9000, 9001, 90, k444, false}); }},
        // More noise than the photos above: more data for the same picture,
        // up to the most a picture of its kind takes (64 MiB, and the memory
        // bound: a progressive 4:4:4 photo of 100 MP keeps 600 MB of
        // coefficients). The last is the costliest sound picture, which the
        // decoding budget is set by.
        {"photo 100 MP progressive 4:2:0 q95, noisier",
         [] { return doctest::PhotoJpeg({10000, 10000, 95, k420, true, false, 0, 18}); }},
        {"photo 100 MP progressive 4:2:2 q92, noisier",
         [] { return doctest::PhotoJpeg({10000, 10000, 92, k422, true, false, 0, 26}); }},
        {"photo 75 MP progressive 4:4:4 q92, noisier",
         [] { return doctest::PhotoJpeg({10000, 7500, 92, k444, true, false, 0, 26}); }},
    };
    return corpus;
}


const std::vector<CorpusPicture>& HostileCorpus()
{
    static const std::vector<CorpusPicture> corpus = {
        {"sequential 3,800 x 3,200 2x2/2x2/2x1, 480 scans of restart markers, 16-bit ZRL zero code",
         [] { return doctest::RestartsOnly(3800, 3200, kThree2x2And2x1, 16, 0xF0, 480); }},
        {"sequential 4,200 x 3,400 4:2:0, 490 scans of restart markers, 16-bit ZRL zero code",
         [] { return doctest::RestartsOnly(4200, 3400, k420Frame, 16, 0xF0, 490); }},
        {"sequential 10,448 x 12,800 4:4:4, a restart every MCU, no data, 16-bit coefficient zero code",
         [] { return doctest::RestartsOnly(10448, 12800, {{1, 1}, {1, 1}, {1, 1}}, 16, 0x01); }},
        {"sequential grey 10,448 x 30,000, a restart every MCU, no data, 16-bit coefficient zero code",
         [] { return doctest::RestartsOnly(10448, 30000, {{1, 1}}, 16, 0x01); }},
        {"sequential grey 10,448 x 24,801, a restart every MCU, no data, 16-bit coefficient zero code",
         [] { return doctest::RestartsOnly(10448, 24801, {{1, 1}}, 16, 0x01); }},
        {"progressive grey 10,448 x 23,000, an AC first scan of a restart every block, 16-bit coefficient zero code",
         [] { return ProgressiveRestartEveryBlockLongCodes(10448, 23000); }},
        {"sequential 2,300 x 2,300, a photo's scan 470 times after a first scan of one component",
         [] { return PhotoScanRepeated(2300, 470); }},
        // Arithmetic-coded frames of no data or empty scans, which the
        // decoder decodes with zeros to the end: charged by their bytes and
        // blocks, as sound data costs.
        {"arithmetic progressive 4096 x 4096, 100 empty AC refinements",
         [] {
             return JpegWriter().Jfif().Tables(false).Frame(0xCA, 4096, 4096, {{1, 1}})
                 .Scan({1}, 0, 0, 0, 0).Scan({1}, 1, 63, 0, 1).Scans(100, {1}, 1, 63, 1, 0).End();
         }},
        {"arithmetic 4:4:4 10,448 x 34,248, no data",
         [] {
             return JpegWriter().Jfif().Tables(false).Frame(0xC9, 10448, 34248, {{1, 1}, {1, 1}, {1, 1}})
                 .Scan({1, 2, 3}, 0, 63, 0, 0).End();
         }},
        {"arithmetic 4:4:4 10,448 x 42,307, no data",
         [] {
             return JpegWriter().Jfif().Tables(false).Frame(0xC9, 10448, 42307, {{1, 1}, {1, 1}, {1, 1}})
                 .Scan({1, 2, 3}, 0, 63, 0, 0).End();
         }},
        {"arithmetic progressive 4096 x 4096, 127 empty scans",
         [] {
             return JpegWriter().Jfif().Tables(false).Frame(0xCA, 4096, 4096, {{1, 1}})
                 .Scan({1}, 0, 0, 0, 0).Scans(127, {1}, 1, 63, 0, 0).End();
         }},
        {"arithmetic progressive 4096 x 4096, 42 empty AC refinements",
         [] {
             return JpegWriter().Jfif().Tables(false).Frame(0xCA, 4096, 4096, {{1, 1}})
                 .Scan({1}, 0, 0, 0, 0).Scan({1}, 1, 63, 0, 1).Scans(42, {1}, 1, 63, 1, 0).End();
         }},
        // Cost outside the scans: segments and markers before the frame
        // header that the decoder reads one by one.
        {"512 x 384 picture after 100,000 empty comment segments",
         [] { return AfterEmptyComments(doctest::PhotoJpeg({512, 384, 85, k420, false}), 100000); }, false, true},
        {"512 x 384 picture after 200,000 empty comment segments",
         [] { return AfterEmptyComments(doctest::PhotoJpeg({512, 384, 85, k420, false}), 200000); }},
        {"512 x 384 picture after 1,000,000 empty comment segments",
         [] { return AfterEmptyComments(doctest::PhotoJpeg({512, 384, 85, k420, false}), 1000000); }},
        {"1,001 x 751 picture after 250,000,000 restart markers",
         [] { return AfterRestartMarkers(doctest::PhotoJpeg({1001, 751, 85, k420, false}), 250000000); }},
        {"photo 100 MP progressive 4:2:0 q92 after 250,000,000 restart markers",
         [] {
             return AfterRestartMarkers(doctest::PhotoJpeg({10000, 10000, 92, k420, true, false, 0, 18}), 250000000);
         }},
        {"1,001 x 751 picture after 8,087 APP1 segments of 64 KB",
         [] { return AfterLargestAppSegments(doctest::PhotoJpeg({1001, 751, 85, k420, false}), 8087); }},
        // Few bytes a block over the largest frames the memory bound takes.
        {"4:4:4 10,447 x 8,421, one large AC coefficient in every block",
         [] { return OneLargeCoefficient(10447, 8421, doctest::CoefficientPicture::Layout::YCbCr444, true); },
         false, true},
        {"CMYK 8,123 x 8,117, one large AC coefficient in every block",
         [] { return OneLargeCoefficient(8123, 8117, doctest::CoefficientPicture::Layout::Cmyk, false); }},
        {"grey 10,447 x 25,253, one large AC coefficient in every block",
         [] { return OneLargeCoefficient(10447, 25253, doctest::CoefficientPicture::Layout::AsColour, false); }},
    };
    return corpus;
}

void ForEachPicture(const char* filter, bool withTestPhotos,
                    const std::function<void(const char* name, PictureKind kind, const doctest::Bytes& data)>& each)
{
    ForEachPicture(filter, withTestPhotos,
                   [&](const char* name, PictureKind kind, const CorpusPicture*, const doctest::Bytes& data) {
                       each(name, kind, data);
                   });
}

void ForEachPicture(const char* filter, bool withTestPhotos,
                    const std::function<void(const char* name, PictureKind kind, const CorpusPicture* picture,
                                             const doctest::Bytes& data)>& each)
{
    for (const CorpusPicture& p : SoundCorpus()) {
        if (strstr(p.name, filter)) {
            each(p.name, PictureKind::Sound, &p, p.make());
        }
    }
    for (const CorpusPicture& p : HostileCorpus()) {
        if (strstr(p.name, filter)) {
            each(p.name, PictureKind::Hostile, &p, p.make());
        }
    }
    for (const auto* list : {&doctest::ProbesBeyondTheBounds(), &doctest::ProbesStoppedByTheBudget(),
                             &doctest::ProbesBeyondAnyTurn(), &doctest::ProbesAtTheBounds(),
                             &doctest::ProbesTheDecoderReads(), &doctest::LargestScannedPages(),
                             &doctest::SoundPhotos()}) {
        const bool photos = list == &doctest::SoundPhotos();
        if (photos && !withTestPhotos) {
            continue;
        }
        for (const doctest::JpegProbe& p : *list) {
            if (strstr(p.name, filter)) {
                each(p.name, photos ? PictureKind::Sound : PictureKind::Hostile, nullptr, p.make());
            }
        }
    }
}
