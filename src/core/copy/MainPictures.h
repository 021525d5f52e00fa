#pragma once
// The offer's gallery: every picture is saved in the run's picture folder under
// a generated name, and the item's picture column lists those names.

#include "copy/OfferRecord.h"

namespace varnel::copy {

class RunContext;
struct WorkerContext;

// Fills record.mainImagesText, writes the picture files (".ali" for the
// Business Assistant package, ".tbi" otherwise) and consumes the imageList
// elements of the worker's document. `rowNumber` counts from 1.
void DownloadMainPictures(RunContext& run, WorkerContext& worker, OfferRecord& record, int rowNumber);

}  // namespace varnel::copy
