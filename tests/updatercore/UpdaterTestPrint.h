// Texts of the framework printed as texts in test messages.
#pragma once
#include <ostream>
#include <gtest/gtest.h>
#include "framework/CString.h"

inline void PrintTo(const CString& s, std::ostream* os)
{
    *os << testing::PrintToString(std::wstring(s.GetString()));
}
