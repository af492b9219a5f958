#include "views/ThumbCache.h"
#include "views/QorNeloImage.h"
#include "framework/Gdi.h"
#include <list>
#include <mutex>
#include <unordered_map>

namespace {
struct Cache {
    // A leaf lock: it may be taken under the document and database
    // libraries' locks (an image deleted there); nothing but a bitmap's
    // delete is called under it.
    std::mutex lock;
    std::list<CQorNeloImage*> order;   // oldest first
    std::unordered_map<CQorNeloImage*, std::list<CQorNeloImage*>::iterator> where;
};
Cache& TheCache()
{
    static Cache c;
    return c;
}
}

void QorThumbCacheTouch(CQorNeloImage* pImage)
{
    if (!pImage) return;
    Cache& c = TheCache();
    std::lock_guard<std::mutex> g(c.lock);
    auto it = c.where.find(pImage);
    if (it != c.where.end()) {
        c.order.splice(c.order.end(), c.order, it->second);
    } else {
        c.order.push_back(pImage);
        c.where[pImage] = std::prev(c.order.end());
    }
}

void QorThumbCacheForget(CQorNeloImage* pImage)
{
    Cache& c = TheCache();
    std::lock_guard<std::mutex> g(c.lock);
    auto it = c.where.find(pImage);
    if (it == c.where.end()) return;
    c.order.erase(it->second);
    c.where.erase(it);
}

void QorThumbCacheTrim(size_t nKeep)
{
    Cache& c = TheCache();
    std::lock_guard<std::mutex> g(c.lock);
    while (c.order.size() > nKeep) {
        CQorNeloImage* p = c.order.front();
        c.order.pop_front();
        c.where.erase(p);
        delete p->m_pBitmap;
        p->m_pBitmap = nullptr;
    }
}

size_t QorThumbCacheCount()
{
    Cache& c = TheCache();
    std::lock_guard<std::mutex> g(c.lock);
    return c.order.size();
}
