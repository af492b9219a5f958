// The framework's internet and file classes.
#pragma once
#include "framework/CException.h"
#include "framework/CFileException.h"
#include "framework/CInternetException.h"
#include "framework/CFile.h"
#include "framework/AfxParseURL.h"
#include "framework/CInternetSession.h"
#include "framework/CHttpConnection.h"
#include "framework/CHttpFile.h"
