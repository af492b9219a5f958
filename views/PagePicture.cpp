/*
 * Turns the bytes of a picture file into a GDI+ bitmap and does the size arithmetic around it.
 * IsJpeg picks the way: JPEG data goes to the QorImage decoder, which can give a reduced size, and
 * other data to LoadBitmapFromBytes. The reason for a failed JPEG decode is kept apart from the
 * bytes, for LogJpegFailure and UsedUpItsTime to ask for afterwards. Bitmaps come back as raw
 * pointers that the caller must delete.
 */
#include "views/PagePicture.h"

#include <algorithm>
#include <cstring>

#include "docfile/ImageUtil.h"
#include "common/QorNeloCommon.h"
#include "docfile/JpegDecode.h"

namespace PagePicture {

bool IsJpeg(const std::vector<unsigned char>& bytes)
{
    return QorImage::IsJpegData(bytes.data(), bytes.size());
}

bool ReadFileBytes(LPCWSTR pszPath, std::vector<unsigned char>& bytes)
{
    return QorImage::ReadPictureFile(pszPath, bytes);
}

bool ImageSize(const std::vector<unsigned char>& bytes, int* pWidth, int* pHeight)
{
    *pWidth = *pHeight = 0;
    if (bytes.empty()) {
        return false;
    }
    if (IsJpeg(bytes)) {
        // For a JPEG no bitmap is made to learn the size; the other formats below are loaded whole
        // for it.
        QorImage::JpegInfo info;
        if (!QorImage::ReadJpegInfo(bytes.data(), bytes.size(), &info)) {
            return false;
        }
        *pWidth = info.width;
        *pHeight = info.height;
        return true;
    }
    std::unique_ptr<Gdiplus::Bitmap> whole(QorImage::LoadBitmapFromBytes(bytes.data(), bytes.size()));
    if (!whole) {
        return false;
    }
    *pWidth = static_cast<int>(whole->GetWidth());
    *pHeight = static_cast<int>(whole->GetHeight());
    return *pWidth > 0 && *pHeight > 0;
}

namespace {

// A JPEG is libjpeg-turbo's alone: what it refuses is not shown; a decode
// that only warned shows what it decoded.
Gdiplus::Bitmap* DecodeJpeg(QorImage::JpegPicture& picture, int nNeedWidth, int nNeedHeight)
{
    std::unique_ptr<Gdiplus::Bitmap> pOut;
    Gdiplus::BitmapData data = {};
    bool locked = false;
    // The decoder calls this back with the size it has settled on, so the bitmap is created only
    // then, and the pixels are written straight into its locked memory.
    auto target = [&](int w, int h) {
        pOut.reset(new Gdiplus::Bitmap(w, h, PixelFormat32bppRGB));
        Gdiplus::Rect all(0, 0, w, h);
        locked = pOut && pOut->GetLastStatus() == Gdiplus::Ok &&
                 pOut->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppRGB, &data) == Gdiplus::Ok;
        QorImage::JpegTarget t;
        if (locked && data.Stride > 0) {
            t.pixels = static_cast<unsigned char*>(data.Scan0);
            t.pitch = static_cast<size_t>(data.Stride);
        }
        return t;
    };
    const bool ok = picture.Decode(nNeedWidth, nNeedHeight, QorImage::JpegPixels::Bgrx, true, target);
    // The unlock must come before the bitmap is handed on, as GDI+ does not draw a locked one.
    // After a failed decode, pOut deletes the bitmap on return.
    if (locked) {
        pOut->UnlockBits(&data);
    }
    return ok ? pOut.release() : nullptr;
}

} // namespace

Gdiplus::Bitmap* Decode(const std::vector<unsigned char>& bytes, int nNeedWidth, int nNeedHeight)
{
    if (bytes.empty()) {
        return nullptr;
    }
    if (IsJpeg(bytes)) {
        QorImage::JpegPicture picture(bytes.data(), bytes.size());
        return DecodeJpeg(picture, nNeedWidth, nNeedHeight);
    }
    return QorImage::LoadBitmapFromBytes(bytes.data(), bytes.size());
}

Gdiplus::Bitmap* DecodeSized(const std::vector<unsigned char>& bytes, const std::function<SIZE(int w, int h)>& need,
                             int* pWidth, int* pHeight)
{
    *pWidth = *pHeight = 0;
    if (bytes.empty()) {
        return nullptr;
    }
    if (IsJpeg(bytes)) {
        QorImage::JpegPicture picture(bytes.data(), bytes.size());
        QorImage::JpegInfo info;
        if (!picture.Info(&info)) {
            return nullptr;
        }
        const SIZE size = need(info.width, info.height);
        Gdiplus::Bitmap* pOut = DecodeJpeg(picture, size.cx, size.cy);
        // What is reported is the file's own size, not the bitmap's: a 4000 x 3000 JPEG decoded at
        // half scale still reports 4000 x 3000.
        if (pOut) {
            *pWidth = info.width;
            *pHeight = info.height;
        }
        return pOut;
    }
    Gdiplus::Bitmap* pWhole = QorImage::LoadBitmapFromBytes(bytes.data(), bytes.size());
    if (pWhole && pWhole->GetWidth() > 0 && pWhole->GetHeight() > 0) {
        *pWidth = static_cast<int>(pWhole->GetWidth());
        *pHeight = static_cast<int>(pWhole->GetHeight());
        return pWhole;
    }
    delete pWhole;
    return nullptr;
}

void LogJpegFailure(LPCWSTR pszWho, LPCWSTR pszPath, const std::vector<unsigned char>& bytes)
{
    // JpegFailureLine is not given the bytes, so its text can only come from the failure on
    // record. Call this before another JPEG is decoded; an empty line is not logged.
    const std::wstring text = IsJpeg(bytes) ? QorImage::JpegFailureLine(pszWho, pszPath) : std::wstring();
    if (!text.empty()) {
        CmnWriteErrorLog(L".\\PagePicture", __LINE__, -1, text.c_str());
    }
}

bool UsedUpItsTime(const std::vector<unsigned char>& bytes)
{
    // The bytes tell only that this is a JPEG; the reason is that of the last JPEG failure, so ask
    // straight after the failed call.
    return IsJpeg(bytes) && QorImage::LastJpegFailure() == QorImage::JpegFailure::OverBudget;
}

void FitInBox(int w, int h, int nBoxWidth, int nBoxHeight, int* pFitWidth, int* pFitHeight)
{
    // Ratios are height over width, and the side that meets the box first decides. In a 100 x 100
    // box, a 1000 x 2000 picture has ratio 2 against 1 and becomes 50 x 100; a 2000 x 1000 one
    // becomes 100 x 50. A 10000 x 10 strip would get height 0, which is raised to 1.
    float boxRatio = static_cast<float>(nBoxHeight) / static_cast<float>(nBoxWidth);
    float picRatio = static_cast<float>(h) / static_cast<float>(w);
    if (boxRatio < picRatio) {
        *pFitHeight = nBoxHeight;
        *pFitWidth = static_cast<int>(static_cast<float>(nBoxHeight) / picRatio);
    } else {
        *pFitWidth = nBoxWidth;
        *pFitHeight = static_cast<int>(picRatio * static_cast<float>(nBoxWidth));
    }
    *pFitWidth = std::max(*pFitWidth, 1);
    *pFitHeight = std::max(*pFitHeight, 1);
}

Gdiplus::Bitmap* MakeFitted(LPCWSTR pszPath, int nBoxWidth, int nBoxHeight)
{
    // One budget from the file's first byte read.
    QorImage::JpegBudget::Scope budget;
    std::vector<unsigned char> bytes;
    int w = 0, h = 0;
    if (!ReadFileBytes(pszPath, bytes)) {
        return nullptr;
    }
    int fw = 0, fh = 0;
    std::unique_ptr<Gdiplus::Bitmap> decoded(DecodeSized(
        bytes,
        [&](int pw, int ph) {
            FitInBox(pw, ph, nBoxWidth, nBoxHeight, &fw, &fh);
            return SIZE{fw, fh};
        },
        &w, &h));
    if (!decoded) {
        LogJpegFailure(L"PagePicture::MakeFitted", pszPath, bytes);
        return nullptr;
    }
    auto* pOut = new Gdiplus::Bitmap(fw, fh, PixelFormat32bppARGB);
    if (pOut->GetLastStatus() != Gdiplus::Ok) {
        delete pOut;
        return nullptr;
    }
    Gdiplus::Graphics g(pOut);
    g.Clear(Gdiplus::Color(0, 0, 0, 0));
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBilinear);
    // The half-pixel offset lines up the source and target edges; with the default mode the scaled
    // picture is sampled half a pixel off and its border blends with the background.
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    if (g.DrawImage(decoded.get(), Gdiplus::Rect(0, 0, fw, fh), 0, 0, static_cast<INT>(decoded->GetWidth()),
                    static_cast<INT>(decoded->GetHeight()), Gdiplus::UnitPixel) != Gdiplus::Ok) {
        delete pOut;
        return nullptr;
    }
    return pOut;
}

Gdiplus::RotateFlipType TurnFor(int nAngle)
{
    // GDI+ turns clockwise, so -90 is the same turn as 270. An angle not listed, such as 360 or
    // 450, gives no turn.
    switch (nAngle) {
    case 90: case -270: return Gdiplus::Rotate90FlipNone;
    case 180: case -180: return Gdiplus::Rotate180FlipNone;
    case 270: case -90: return Gdiplus::Rotate270FlipNone;
    default: return Gdiplus::RotateNoneFlipNone;
    }
}

} // namespace PagePicture
