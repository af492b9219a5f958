// The decoded thumbnails kept in the records, oldest first: the thumbnail
// view keeps those of the visible cells and a few screens more, and frees
// the oldest beyond that (a bitmap per document would exhaust GDI objects).
#pragma once
#include <cstddef>

struct CQorNeloImage;

// The record's bitmap was just drawn: it becomes the newest.
void QorThumbCacheTouch(CQorNeloImage* pImage);
// The record's bitmap is gone (or the record is): it leaves the cache.
void QorThumbCacheForget(CQorNeloImage* pImage);
// Frees the bitmaps of the oldest records until at most nKeep are left.
void QorThumbCacheTrim(size_t nKeep);
size_t QorThumbCacheCount();
