// Parameter trees and parameter files. A tree is made of nodes, each with a parameter
// list (param_list.h) and either child nodes or a block of raw data. A parameter file
// holds a header text ("_Version_", "_Pad", "_NbNode") and one tree; the file is read
// whole (data_file.h) and walked in place. Every offset and size in a file is checked:
// a damaged file gives valid false and no tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/framework/engine_string.h"
#include "engine/framework/heap.h"
#include "engine/framework/param_list.h"

// Deepest nesting of nodes a file may have.
constexpr int kwPARAM_MAX_DEPTH = 64;

class core_cTreeNode : public core_cHeapObject {
 public:
  core_cTreeNode() = default;
  core_cTreeNode(const core_cTreeNode&) = delete;
  core_cTreeNode& operator=(const core_cTreeNode&) = delete;
  virtual ~core_cTreeNode() {}

  // Sets the child's parent; last: after the current last child, else before the first.
  void AddChild(core_cTreeNode* child, bool last);

  core_cTreeNode* GetParent() const { return parent_; }
  core_cTreeNode* GetPrevious() const { return previous_; }
  core_cTreeNode* GetNextNode() const { return next_; }
  core_cTreeNode* GetFirstChild() const { return firstChild_; }

 protected:
  core_cTreeNode* parent_ = nullptr;
  core_cTreeNode* previous_ = nullptr;
  core_cTreeNode* next_ = nullptr;
  core_cTreeNode* firstChild_ = nullptr;
};

class core_cParamNode : public core_cTreeNode {
 public:
  // An empty node: no links, empty list, no data.
  core_cParamNode();
  // A new root copying the source (its siblings are not copied); data always copied,
  // children only when deep.
  core_cParamNode(const core_cParamNode& source, bool deep);
  // Destroys the first child and the next sibling, frees owned data.
  ~core_cParamNode() override;

  // Reads a node (and, under a parent, its following siblings) from a file block that
  // ends at end; the binary or text header form; with headerOnly only the header.
  // The node links itself as the parent's last child. Null when the block is damaged
  // (depth counts the node's ancestors).
  static core_cParamNode* FromBlob(core_cParamNode* parent, const uint8_t* blob, const uint8_t* end,
                                   uint32_t pad, bool borrowed, bool binary, bool headerOnly,
                                   int depth = 0);

  // Links this node as the parent's last child (if any) and copies the source into it:
  // the list (a borrowed chain is shared), a data node's data (always), children when
  // deep, then the source's next sibling under the same parent.
  void CopyTree(const core_cParamNode& source, core_cParamNode* parent, bool deep);

  // "_Name" (empty by default).
  const char* GetName() const;
  const char* GetString(const char* key, const char* def) const;
  int GetInt(const char* key, int def) const;
  float GetFloat(const char* key, float def) const;
  core_cParamList& GetParams() { return params_; }
  const core_cParamList& GetParams() const { return params_; }

  // Data of a data node ("_Type" 1); null and 0 otherwise.
  const uint8_t* GetData() const { return data_; }
  uint32_t GetDataSize() const { return dataSize_; }
  uint32_t GetHeaderSize() const { return headerSize_; }

  core_cParamNode* GetChild() const { return static_cast<core_cParamNode*>(firstChild_); }
  core_cParamNode* GetNext() const { return static_cast<core_cParamNode*>(next_); }

  // Pre-order search from this node: this node, then (deep) its children, then its
  // following siblings. Null when no "_Name" equals the name (case counts).
  core_cParamNode* Find(const char* name, bool deep);
  // Number of nodes with that "_Name" on the same walk.
  int Count(const char* name, bool deep);
  void CountWorker(const char* name, bool deep, int* count);

  // Address right after the node's content in the file block.
  const uint8_t* GetBlobEnd() const { return blobStart_ + headerSize_ + contentSize_; }

 private:
  // Reads one node at blob inside [blob, end) and links it after previous (or as the
  // parent's first child); null when damaged.
  static core_cParamNode* ReadOne(core_cParamNode* parent, core_cParamNode* previous, const uint8_t* blob,
                                  const uint8_t* end, uint32_t pad, bool borrowed, bool binary, bool headerOnly,
                                  int depth);
  void Link(core_cParamNode* parent, core_cParamNode* previous);
  void CopyFrom(const core_cParamNode& source, bool deep);

  core_cParamList params_;
  uint32_t headerSize_ = 0;
  uint32_t contentSize_ = 0;  // "_Size" as read
  const uint8_t* blobStart_ = nullptr;  // node's first byte in its file block
  uint8_t* data_ = nullptr;
  uint32_t dataSize_ = 0;
  uint8_t ownsData_ = 0;
};

class core_cParamFile : public core_cHeapObject {
 public:
  core_cParamFile();
  // As the empty constructor followed by Load.
  core_cParamFile(const core_cString& name, bool borrowed);
  virtual ~core_cParamFile();
  core_cParamFile(const core_cParamFile&) = delete;
  core_cParamFile& operator=(const core_cParamFile&) = delete;

  // Reads the file through the data-file layer and builds the tree; the valid flag.
  bool Load(const core_cString& name, bool borrowed);
  bool Load(const char* name, bool borrowed);
  // The same over bytes in memory (copied into the file's own buffer).
  bool LoadFromMemory(const void* bytes, size_t size, bool borrowed);

  core_cParamNode* GetTree() const { return tree_; }
  bool IsValid() const { return valid_ != 0; }
  // The header's "_Version_" value, default "1.0".
  void GetVersion(core_cString& out) const;
  const core_cString& GetHeader() const { return header_; }

 private:
  void Release();
  bool Parse(bool borrowed, const char* name);

  core_cParamNode* tree_ = nullptr;
  core_cString header_;
  uint8_t* buffer_ = nullptr;
  uint32_t bufferSize_ = 0;
  uint8_t valid_ = 1;
};
