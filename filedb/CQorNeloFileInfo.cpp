// The exported record of one document row or page row.
#include "filedb/QorNeloDb.h"

#include <utility>

// A fresh record has zero numbers and, through CString's own default constructor, empty texts.
// IS_UNLOCK_PASSWORD and IS_INVALIDFILE are the exceptions: they start at 1, so code that fills a
// record must clear them itself where it wants 0.
CQorNeloFileInfo::CQorNeloFileInfo()
    : FILE_SIZE(0),
      FILE_MODIFICATION_DATE(0),
      FILE_CREATED_DATE(0),
      IS_ENCRYPTED(0),
      IS_UNLOCK_PASSWORD(1),
      IS_INVALIDFILE(1),
      PAGE_NO(0),
      RESERVED(0),
      SUBFILECOUNT(0)
{
}

// Copies field by field. A field added to the class must also be added to this list, to the move
// constructor and to both assignments; one forgotten in a constructor's list is
// default-initialised, and one forgotten in an assignment keeps its old value, with no compiler
// error either way.
CQorNeloFileInfo::CQorNeloFileInfo(const CQorNeloFileInfo& src)
    : FILE_NAME(src.FILE_NAME),
      FILE_PATH(src.FILE_PATH),
      FILE_SIZE(src.FILE_SIZE),
      FILE_MODIFICATION_DATE(src.FILE_MODIFICATION_DATE),
      FILE_CREATED_DATE(src.FILE_CREATED_DATE),
      THUBNAIL_NAME(src.THUBNAIL_NAME),
      IS_ENCRYPTED(src.IS_ENCRYPTED),
      IS_UNLOCK_PASSWORD(src.IS_UNLOCK_PASSWORD),
      IS_INVALIDFILE(src.IS_INVALIDFILE),
      PAGE_NO(src.PAGE_NO),
      FILE_DATE_STRING(src.FILE_DATE_STRING),
      FILE_SIZE_STRING(src.FILE_SIZE_STRING),
      RESERVED(src.RESERVED),
      SUBFILECOUNT(src.SUBFILECOUNT)
{
}

CQorNeloFileInfo& CQorNeloFileInfo::operator=(const CQorNeloFileInfo& src)
{
    // Assigning a record to itself skips the copying and still returns the record.
    if (this != &src) {
        FILE_NAME = src.FILE_NAME;
        FILE_PATH = src.FILE_PATH;
        FILE_SIZE = src.FILE_SIZE;
        FILE_MODIFICATION_DATE = src.FILE_MODIFICATION_DATE;
        FILE_CREATED_DATE = src.FILE_CREATED_DATE;
        THUBNAIL_NAME = src.THUBNAIL_NAME;
        IS_ENCRYPTED = src.IS_ENCRYPTED;
        IS_UNLOCK_PASSWORD = src.IS_UNLOCK_PASSWORD;
        IS_INVALIDFILE = src.IS_INVALIDFILE;
        PAGE_NO = src.PAGE_NO;
        FILE_DATE_STRING = src.FILE_DATE_STRING;
        FILE_SIZE_STRING = src.FILE_SIZE_STRING;
        RESERVED = src.RESERVED;
        SUBFILECOUNT = src.SUBFILECOUNT;
    }
    return *this;
}

// The five texts are passed on as rvalues, so CString can hand over its buffer where it supports
// that; the numbers are plain copies and stay in the source. Being noexcept lets std::vector move
// records when it grows instead of copying them.
CQorNeloFileInfo::CQorNeloFileInfo(CQorNeloFileInfo&& src) noexcept
    : FILE_NAME(std::move(src.FILE_NAME)),
      FILE_PATH(std::move(src.FILE_PATH)),
      FILE_SIZE(src.FILE_SIZE),
      FILE_MODIFICATION_DATE(src.FILE_MODIFICATION_DATE),
      FILE_CREATED_DATE(src.FILE_CREATED_DATE),
      THUBNAIL_NAME(std::move(src.THUBNAIL_NAME)),
      IS_ENCRYPTED(src.IS_ENCRYPTED),
      IS_UNLOCK_PASSWORD(src.IS_UNLOCK_PASSWORD),
      IS_INVALIDFILE(src.IS_INVALIDFILE),
      PAGE_NO(src.PAGE_NO),
      FILE_DATE_STRING(std::move(src.FILE_DATE_STRING)),
      FILE_SIZE_STRING(std::move(src.FILE_SIZE_STRING)),
      RESERVED(src.RESERVED),
      SUBFILECOUNT(src.SUBFILECOUNT)
{
}

CQorNeloFileInfo& CQorNeloFileInfo::operator=(CQorNeloFileInfo&& src) noexcept
{
    // Without this test, a record moved onto itself would move each text onto itself, and the
    // result would depend on how CString treats that.
    if (this != &src) {
        FILE_NAME = std::move(src.FILE_NAME);
        FILE_PATH = std::move(src.FILE_PATH);
        FILE_SIZE = src.FILE_SIZE;
        FILE_MODIFICATION_DATE = src.FILE_MODIFICATION_DATE;
        FILE_CREATED_DATE = src.FILE_CREATED_DATE;
        THUBNAIL_NAME = std::move(src.THUBNAIL_NAME);
        IS_ENCRYPTED = src.IS_ENCRYPTED;
        IS_UNLOCK_PASSWORD = src.IS_UNLOCK_PASSWORD;
        IS_INVALIDFILE = src.IS_INVALIDFILE;
        PAGE_NO = src.PAGE_NO;
        FILE_DATE_STRING = std::move(src.FILE_DATE_STRING);
        FILE_SIZE_STRING = std::move(src.FILE_SIZE_STRING);
        RESERVED = src.RESERVED;
        SUBFILECOUNT = src.SUBFILECOUNT;
    }
    return *this;
}

// The CString members release their own text. Because a destructor and copy operations are
// declared, the compiler would not generate moves, which is why the move pair is written out
// above.
CQorNeloFileInfo::~CQorNeloFileInfo()
{
}
