// The calibration of the decoding work's charges against the decoder
// (JpegCalibration.cpp).
#pragma once

// Prints the charge, the decode times and the time per unit of every
// picture of the corpus (JpegCorpus.h) and every probe of the tests whose
// name contains filter; writes each picture into the folder keep when given
// (NNN.jpg, in the order printed).
int RunCalibration(const char* filter, const wchar_t* keep);

// Measures the machine as the decoding budget does (JpegBudget::Measure)
// times times: the time it takes, the pace and the budget it gives.
int RunMeasure(int times);
