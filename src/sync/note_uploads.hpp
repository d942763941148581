#pragma once
// The notes part of a batch: each pending note to the server at the revision
// it has now.
#include "sync/upload_context.hpp"

namespace quorvel::sync {

// Done with 0 accepted (notes are not counted), or ended early when the server
// cannot be reached or no longer accepts the session.
BatchOutcome upload_notes(const UploadContext& ctx);

}  // namespace quorvel::sync
