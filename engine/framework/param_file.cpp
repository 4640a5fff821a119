// Parameter trees read from parameter files, walked in place in the file's buffer.
#include "engine/framework/param_file.h"

#include <cstring>

#include "engine/framework/data_file.h"
#include "engine/framework/debug.h"
#include "engine/framework/memory_bank.h"

// Tree nodes -----------------------------------------------------------------------------

void core_cTreeNode::AddChild(core_cTreeNode* child, bool last) {
  // A null child is ignored. The child is expected to be in no list: its old neighbours are not
  // relinked.
  if (!child) return;
  child->parent_ = this;
  // With no children yet, "last" falls through to the front insert, which gives the same one-node
  // list.
  if (last && firstChild_) {
    core_cTreeNode* tail = firstChild_;
    while (tail->next_) tail = tail->next_;
    tail->next_ = child;
    child->previous_ = tail;
    child->next_ = nullptr;
    return;
  }
  child->previous_ = nullptr;
  child->next_ = firstChild_;
  if (firstChild_) firstChild_->previous_ = child;
  firstChild_ = child;
}

core_cParamNode::core_cParamNode() {}

core_cParamNode::core_cParamNode(const core_cParamNode& source, bool deep) { CopyTree(source, nullptr, deep); }

// Deleting a node takes its children and all following siblings with it, but resets no pointer the
// parent or the previous sibling holds to it.
core_cParamNode::~core_cParamNode() {
  delete firstChild_;
  // Siblings go one after another rather than each through the next: long sibling
  // chains would otherwise nest one destructor call per node.
  core_cTreeNode* sibling = next_;
  next_ = nullptr;
  while (sibling) {
    core_cParamNode* node = static_cast<core_cParamNode*>(sibling);
    // The next pointer is read before it is cut. With next_ null, the deleted node's own
    // destructor finds no siblings, so recursion grows with tree depth only.
    sibling = node->next_;
    node->next_ = nullptr;
    delete node;
  }
  // Data of a node read from a file lies in the file's buffer and is not freed here; only CopyFrom
  // sets ownsData_.
  if (ownsData_) core_MemFree(data_);
}

// With previous given, the node is appended without walking the list, so previous must be the last
// sibling. With only a parent, AddChild finds the end; with neither, the node is a root.
void core_cParamNode::Link(core_cParamNode* parent, core_cParamNode* previous) {
  parent_ = parent;
  if (previous) {
    previous_ = previous;
    next_ = nullptr;
    previous->next_ = this;
  } else if (parent) {
    parent->AddChild(this, true);
  }
}

// The node joins the tree only in the last step, after its children are read, so each failure path
// can delete it without leaving a dangling link.
core_cParamNode* core_cParamNode::ReadOne(core_cParamNode* parent, core_cParamNode* previous, const uint8_t* blob,
                                          const uint8_t* end, uint32_t pad, bool borrowed, bool binary,
                                          bool headerOnly, int depth) {
  core_cParamNode* node = new core_cParamNode();
  node->blobStart_ = blob;
  if (!node->params_.FromBlob(blob, end, &node->headerSize_, pad, borrowed, binary)) {
    delete node;
    return nullptr;
  }
  int64_t size = node->params_.GetInt64("_Size", 0);
  // Relies on headerSize_ being at most end - blob, since the subtraction is unsigned. With 100
  // bytes left and a 40-byte header, room is 60: a "_Size" of 60 passes, 61 is refused.
  uint64_t room = (uint64_t)(end - blob) - node->headerSize_;
  if (size < 0 || (uint64_t)size > room) {
    core_Assert(false, "parameter file: node \"%s\" of %lld bytes passes its block (%llu bytes left)\n",
                node->GetName(), (long long)size, (unsigned long long)room);
    delete node;
    return nullptr;
  }
  node->contentSize_ = (uint32_t)size;
  if (!headerOnly) {
    const uint8_t* content = blob + node->headerSize_;
    // Type 1 is a data node: data_ points straight into the block, which must outlive the node.
    if (node->params_.GetType() == 1) {
      node->data_ = const_cast<uint8_t*>(content);
      node->dataSize_ = node->contentSize_;
    } else if (size > 0) {
      // The root has depth 0, so a node at depth 63 may hold data or nothing, but no children (63
      // + 1 reaches 64). This bounds the recursion on damaged files.
      if (depth + 1 >= kwPARAM_MAX_DEPTH) {
        core_Assert(false, "parameter file: nodes nested deeper than %d\n", kwPARAM_MAX_DEPTH);
        delete node;
        return nullptr;
      }
      // The children's block ends where this node's content ends, so no child can reach into the
      // bytes of its parent's next sibling.
      if (!FromBlob(node, content, content + size, pad, borrowed, binary, false, depth + 1)) {
        delete node;  // with the children read so far
        return nullptr;
      }
    }
  }
  node->Link(parent, previous);
  return node;
}

core_cParamNode* core_cParamNode::FromBlob(core_cParamNode* parent, const uint8_t* blob, const uint8_t* end,
                                           uint32_t pad, bool borrowed, bool binary, bool headerOnly, int depth) {
  if (!blob || !end || blob >= end) {
    core_Assert(false, "parameter file: no node where one is due\n");
    return nullptr;
  }
  core_cParamNode* first = nullptr;
  core_cParamNode* previous = nullptr;
  // A node's next sibling starts right after it, as long as that lies inside the parent.
  for (const uint8_t* at = blob;;) {
    core_cParamNode* node = ReadOne(parent, previous, at, end, pad, borrowed, binary, headerOnly, depth);
    // Nothing leaks without a parent either: the loop then stops after one node, so there are no
    // earlier ones to lose.
    if (!node) return nullptr;  // siblings already linked go with the parent
    if (!first) first = node;
    if (!parent || headerOnly) break;
    // A 40-byte header with 24 bytes of content at offset 0 puts the next sibling at 64. No
    // padding is skipped here, and leftover bytes before end are read as another node.
    at = node->GetBlobEnd();
    if (at >= end) break;
    previous = node;
  }
  return first;
}

// Meant for a fresh node: data_ is overwritten without freeing. The copied blobStart_ still points
// into the source's block, so GetBlobEnd on a copy refers to that block.
void core_cParamNode::CopyFrom(const core_cParamNode& source, bool deep) {
  params_ = source.params_;
  headerSize_ = source.headerSize_;
  contentSize_ = source.contentSize_;
  blobStart_ = source.blobStart_;
  if (source.params_.GetType() == 1 && source.data_) {
    dataSize_ = source.dataSize_;
    data_ = static_cast<uint8_t*>(core_MemAlloc(dataSize_ ? dataSize_ : 1));
    std::memcpy(data_, source.data_, dataSize_);
    ownsData_ = 1;
  } else if (deep && source.GetChild()) {
    core_cParamNode* child = new core_cParamNode();
    // Passing this as parent makes CopyTree carry over the child's siblings too, so one call
    // copies the whole child list.
    child->CopyTree(*source.GetChild(), this, deep);
  }
}

// Siblings are copied in a loop, children by recursion through CopyFrom. For a source A followed
// by B and C under a parent, this node becomes A, and new nodes become B and C.
void core_cParamNode::CopyTree(const core_cParamNode& source, core_cParamNode* parent, bool deep) {
  const core_cParamNode* from = &source;
  core_cParamNode* to = this;
  core_cParamNode* previous = nullptr;
  for (;;) {
    to->Link(parent, previous);
    to->CopyFrom(*from, deep);
    if (!parent || !from->GetNext()) break;
    from = from->GetNext();
    previous = to;
    to = new core_cParamNode();
  }
}

const char* core_cParamNode::GetName() const { return params_.GetName(); }

const char* core_cParamNode::GetString(const char* key, const char* def) const {
  return params_.GetString(key, def);
}

int core_cParamNode::GetInt(const char* key, int def) const { return params_.GetInt(key, def); }

float core_cParamNode::GetFloat(const char* key, float def) const { return params_.GetFloat(key, def); }

// The recursive call on the first child covers all the children, as Find walks siblings itself.
// Siblings before this node are not searched.
core_cParamNode* core_cParamNode::Find(const char* name, bool deep) {
  for (core_cParamNode* node = this; node; node = node->GetNext()) {
    if (core_StrEqual(node->GetName(), name)) return node;
    if (deep && node->GetChild()) {
      core_cParamNode* found = node->GetChild()->Find(name, true);
      if (found) return found;
    }
  }
  return nullptr;
}

int core_cParamNode::Count(const char* name, bool deep) {
  int count = 0;
  CountWorker(name, deep, &count);
  return count;
}

// Adds to *count without resetting it, so that the recursive calls share one total; Count supplies
// the zero.
void core_cParamNode::CountWorker(const char* name, bool deep, int* count) {
  for (core_cParamNode* node = this; node; node = node->GetNext()) {
    if (core_StrEqual(node->GetName(), name)) ++*count;
    if (deep && node->GetChild()) node->GetChild()->CountWorker(name, true, count);
  }
}

// Parameter files ------------------------------------------------------------------------

core_cParamFile::core_cParamFile() {}

core_cParamFile::core_cParamFile(const core_cString& name, bool borrowed) { Load(name, borrowed); }

core_cParamFile::~core_cParamFile() { Release(); }

// Leaves valid_ alone: the loaders set it themselves.
void core_cParamFile::Release() {
  delete tree_;  // before the buffer its lists lie in
  tree_ = nullptr;
  core_MemFree(buffer_);
  buffer_ = nullptr;
  bufferSize_ = 0;
  header_.Set("");
}

bool core_cParamFile::Load(const core_cString& name, bool borrowed) { return Load(name.GetText(), borrowed); }

// The old contents go first, even if the new load then fails. The name is used after that, so it
// must not point into this object's own tree or header.
bool core_cParamFile::Load(const char* name, bool borrowed) {
  Release();
  valid_ = 0;
  uint32_t size = kwDataFileSize(name);
  if (size == 0 || !kwDataFileOpen(name, 0)) return false;
  // One byte more than the file, zero, so the header text always ends inside the buffer.
  // A size the heap cannot hold (a damaged pack entry) is refused, not fatal.
  buffer_ = static_cast<uint8_t*>(kwHeapTryAlloc((size_t)size + 1));
  if (!buffer_) {
    core_Assert(false, "parameter file %s: %u bytes do not fit the engine heap\n", name, size);
    kwDataFileClose(0);
    return false;
  }
  bufferSize_ = size;
  buffer_[size] = 0;
  bool read = kwDataFileRead(0, buffer_, size) == size;
  // Closed before the read result is checked, so that a short read does not leave the file open.
  bool closed = kwDataFileClose(0) == 0;
  if (!read) {
    core_Assert(false, "parameter file %s: short read\n", name);
    Release();
    return false;
  }
  // A failed close also fails the load, and Parse is then not run.
  valid_ = closed && Parse(borrowed, name) ? 1 : 0;
  if (!valid_) Release();
  return valid_ != 0;
}

bool core_cParamFile::LoadFromMemory(const void* bytes, size_t size, bool borrowed) {
  Release();
  valid_ = 0;
  // The size limit keeps size + 1 and the bufferSize_ cast within 32 bits. As in Load, bytes must
  // not lie in this object's old buffer, already released here.
  if (!bytes || size == 0 || size >= 0xFFFFFFFFu) return false;
  buffer_ = static_cast<uint8_t*>(kwHeapTryAlloc(size + 1));
  if (!buffer_) {
    core_Assert(false, "parameter file (memory): %zu bytes do not fit the engine heap\n", size);
    return false;
  }
  std::memcpy(buffer_, bytes, size);
  buffer_[size] = 0;
  bufferSize_ = (uint32_t)size;
  valid_ = Parse(borrowed, "(memory)") ? 1 : 0;
  if (!valid_) Release();
  return valid_ != 0;
}

bool core_cParamFile::Parse(bool borrowed, const char* name) {
  const uint8_t* end = buffer_ + bufferSize_;
  // The search leaves out the extra zero byte added by the loaders, so a file without a terminator
  // of its own is refused.
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(buffer_, 0, bufferSize_));
  if (!nul) {
    core_Assert(false, "parameter file %s: header text not ended\n", name);
    return false;
  }
  header_.Set(reinterpret_cast<const char*>(buffer_));
  core_cString version;
  GetVersion(version);
  // Only a version above 1.0 selects the binary node headers; a file that states none counts as
  // "1.0" and is read as text.
  bool binary = version.ToFloat() > 1.0;
  int pad = header_.GetKeyValueInt("_Pad", 4);
  // Checked while still signed, as a negative value would turn into a huge one in the cast below.
  if (pad < 1 || pad > 4096) {
    core_Assert(false, "parameter file %s: _Pad %d\n", name, pad);
    return false;
  }
  // The tree starts on the byte after the header's terminator. If nothing follows it, the block is
  // empty and FromBlob returns null.
  tree_ = core_cParamNode::FromBlob(nullptr, nul + 1, end, (uint32_t)pad, borrowed, binary, false);
  if (!tree_) core_Assert(false, "parameter file %s: damaged tree\n", name);
  return tree_ != nullptr;
}

void core_cParamFile::GetVersion(core_cString& out) const { out = header_.GetKeyValue("_Version_", "1.0"); }
