/*
 * Answers what stands at a name from one listing of the directory, or by lookup when none is held.
 */
#include "dupes/purge_context.h"

namespace histsweep::purging {

// A failed listing is not reported: names_ stays empty, so each later query asks the directory.
void PurgeContext::listNames() {
  std::vector<ListedName> names;
  listed_ = directory_.listNames(&names).isOk();
  names_.reset();
  if (!listed_) return;
  names_.emplace();
  for (ListedName& listed : names) names_->emplace(std::move(listed.name), listed.kind);
}

Status PurgeContext::kindAt(const std::string& name, NameKind* kind) {
  if (names_) {
    const auto listed = names_->find(name);
    *kind = listed == names_->end() ? NameKind::none : listed->second;
    // A name listed with kind none is still looked up below.
    if (listed == names_->end() || listed->second != NameKind::none) return Status::ok();
  }
  NameInfo info;
  Status status = directory_.lookUpName(name, &info);
  *kind = info.kind;
  return status;
}

Status PurgeContext::lookUp(const std::string& name, NameInfo* info) {
  // The listing settles only absence; a listed name needs its full facts.
  if (names_ && !names_->contains(name)) {
    *info = NameInfo{};
    return Status::ok();
  }
  return directory_.lookUpName(name, info);
}

Status PurgeContext::directoryFlags(std::uint32_t* flags) {
  // Only a successful read is kept; after a failure the next call reads again.
  if (!directoryFlags_) {
    std::uint32_t read = 0;
    Status status = directory_.inodeFlags(&read);
    if (!status.isOk()) return status;
    directoryFlags_ = read;
  }
  *flags = *directoryFlags_;
  return Status::ok();
}

}  // namespace histsweep::purging
