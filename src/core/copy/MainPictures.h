#pragma once
// The offer's gallery: every picture is saved in the run's picture folder under
// a generated name, and the item's picture column lists those names.

#include <vector>

#include "core/copy/OfferRecord.h"
#include "core/net/PictureBatch.h"

namespace varnel::copy {

class RunContext;
struct WorkerContext;

// Fills record.mainImagesText, writes the picture files (".ali" for the
// Business Assistant package, ".tbi" otherwise) and consumes the imageList
// elements of the worker's document. `rowNumber` counts from 1.
// When the item's pictures were fetched at once (worker.ahead), it takes
// their results and names instead of downloading.
void DownloadMainPictures(RunContext& run, WorkerContext& worker, OfferRecord& record, int rowNumber);

// Names the gallery pictures and adds one job per picture to `jobs`, noting
// names and addresses in worker.ahead; consumes the imageList elements.
void PlanMainPictures(RunContext& run, WorkerContext& worker, const OfferRecord& record,
                      std::vector<net::PictureJob>& jobs);

}  // namespace varnel::copy
