/*
 * Polls the cancel token at most until it reports a request, then keeps answering true.
 */
#include "core/file_run.h"

namespace morvex::core {

bool CancelRequested(FileRun& run) {
  if (!run.m_cancelled && run.m_cancel != nullptr && run.m_cancel->IsCancelled()) {
    run.m_cancelled = true;
  }
  return run.m_cancelled;
}

}  // namespace morvex::core
