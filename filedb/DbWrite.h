// The common shape of every export that changes rows: under the library's
// lock, one transaction that is committed only when the body succeeded and
// the COMMIT itself succeeded, and rolled back otherwise.
#pragma once

#include "filedb/FileManager.h"

namespace qordb {

template <class Body>
BOOL RunWrite(Body body)
{
    CDbLock lock;
    CFileManager* pManager = lock.Manager();
    sqlite3* pDb = lock.Db();
    if (pDb == nullptr)
        return FALSE;
    bool bBegun = false;
    try {
        if (!pManager->Begin())
            return FALSE;
        bBegun = true;
        // The body's statements are finalised when it returns.
        if (body(pDb) && pManager->Commit())
            return TRUE;
        pManager->Rollback();
    } catch (...) {
        if (bBegun)
            pManager->Rollback();
    }
    return FALSE;
}

}  // namespace qordb
