#pragma once
// A store that is made only when a rule is first added to it, so that a run
// that only reads (a list, a preview, a menu left before any change) leaves
// no folder, file or key behind. Both stand-ins open their store through it.

#include <functional>
#include <memory>

#include "standin/RuleStore.h"

// How a platform opens its store. With create false: the store as it is, or
// S_OK and no store when there is none; a store that is there but refused is
// a failure, as with create true. With create true the store is made when it
// is missing.
using StoreOpener = std::function<HRESULT(bool create, std::shared_ptr<RuleStore>& store)>;

// The store there is, or, when there is none, one that reads as empty (no
// rule, a count of 0, a Remove that finds nothing) and makes the store at its
// first Insert; a store another process makes meanwhile is read from then on.
// A failure when the store that is there is refused: the policy is then not
// made, as before any change.
HRESULT OpenStoreAtFirstAdd(StoreOpener open, std::shared_ptr<RuleStore>& store);
