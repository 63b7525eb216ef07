/*
 * Builds package directories as plain byte vectors and checks the tree of nodes in them: path
 * splitting, masks, insertion, listing, removal, compaction, and the verdict of Attach on sound
 * and spoiled images. Image keeps the bytes and a ZPK310_PakDirectory that works on them in place,
 * so what one object changes is what a second one attached to the same bytes reads. SplitPath
 * leaves its result in the object's parts and name, and FindPath, FindParentDir and Image::add
 * work from these, so it has to run first. The random tests compare the tree with a simple model,
 * or the verdict on one tree under two node numberings.
 */
#include "PC/Source/Basic/ZPK310_PakDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

namespace {

// An empty image of n nodes, attached.
struct Image {
  // dir works directly on this storage, so the vector must not be resized once the constructor has
  // run.
  std::vector<uint8_t> bytes;
  ZPK310_PakDirectory dir;
  explicit Image(uint32_t n) : bytes(pkx_DirectorySize(n)) {
    pkx_BuildEmpty(bytes.data(), n);
    dir.Use(bytes.data());
  }
  // Returns the node of the path's last part, or PKX_NONE when the path does not split or no node
  // is left. InsertNode gives an existing node back, so directory parts already present are
  // reused. The last argument is false while parent is still PKX_NONE, which puts the first part
  // at the top level. Directories made before a failure stay in the tree.
  uint16_t add(const char* path, uint16_t type = PKX_TYPE_FILE) {
    uint32_t count = 0;
    if (!dir.SplitPath(path, &count)) return PKX_NONE;
    uint16_t parent = PKX_NONE;
    for (uint32_t i = 0; i < count; ++i) {
      parent = dir.InsertNode(dir.parts[i], parent, PKX_TYPE_DIR, parent != PKX_NONE);
      if (parent == PKX_NONE) return PKX_NONE;
    }
    return dir.InsertNode(dir.name, parent, type, parent != PKX_NONE);
  }
  // Names come in tree order, less before greater, from one directory level only. The mask last
  // set on dir applies. A buffer of maxNodes entries is enough for any listing.
  std::vector<std::string> list(uint16_t start) {
    std::vector<uint16_t> nodes(dir.Header()->maxNodes);
    const uint32_t n = dir.CollectNodes(start, nodes.data(), uint32_t(nodes.size()), false);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n; ++i) names.emplace_back(dir.Node(nodes[i])->name);
    return names;
  }
  // Checks the image as a loader does.
  bool reattach() {
    ZPK310_PakDirectory check;
    // The file size given is the directory plus dataSize, exactly what the header claims, so an
    // image whose data size is in order is not refused for its length.
    return check.Attach(bytes.data(), uint32_t(bytes.size()), bytes.size() + dir.Header()->dataSize);
  }
};

TEST(PakDirectory, EmptyPackageSizeAndHeader) {
  // 30 header bytes, 4096 / 8 = 512 bitmap bytes and 4096 nodes of 68 bytes: 30 + 512 + 278528 =
  // 279070.
  EXPECT_EQ(pkx_DirectorySize(4096), 279070u);
  Image img(4096);
  const PKX_HEADER* h = img.dir.Header();
  EXPECT_EQ(std::memcmp(h->magic, "PKX1", 4), 0);
  EXPECT_EQ(uint32_t{h->nodeTableOffset}, 30u + 512u);
  EXPECT_EQ(uint16_t{h->root}, PKX_NONE);
  EXPECT_TRUE(img.reattach());
}

TEST(PakDirectory, InsertListAndDuplicates) {
  Image img(64);
  const uint16_t m = img.add("M");
  img.add("A");
  img.add("Z");
  // The shape follows from the order of insertion: M came first and is the root, A goes to its
  // less side and Z to its greater side.
  const PKX_NODE* root = img.dir.Node(img.dir.Header()->root);
  EXPECT_STREQ(root->name, "M");
  EXPECT_STREQ(img.dir.Node(root->less)->name, "A");
  EXPECT_STREQ(img.dir.Node(root->greater)->name, "Z");
  EXPECT_EQ(img.list(img.dir.Header()->root), (std::vector<std::string>{"A", "M", "Z"}));
  EXPECT_EQ(img.add("m"), m);  // upper-cased, existing node back
  EXPECT_EQ(uint32_t{img.dir.Header()->usedNodes}, 3u);
  EXPECT_TRUE(img.reattach());
}

TEST(PakDirectory, FullMapStillFindsExistingDirectories) {
  Image img(32);
  LogCapture log;
  ASSERT_NE(img.add("DIR\\F0"), PKX_NONE);
  // DIR and F0 hold two nodes already; F1 to F30 take the other 30, which fills all 32.
  for (int i = 1; i < 31; ++i) ASSERT_NE(img.add(("DIR\\F" + std::to_string(i)).c_str()), PKX_NONE);
  EXPECT_EQ(uint32_t{img.dir.Header()->usedNodes}, 32u);
  // Taking the last free node is not yet an error, so nothing may be logged until an insert really
  // finds none.
  EXPECT_FALSE(log.contains("exhausted"));
  // An existing directory part needs no free node; only the new file fails.
  EXPECT_EQ(img.add("DIR\\NEW"), PKX_NONE);
  EXPECT_TRUE(log.contains("PKX storage map exhausted"));
  EXPECT_TRUE(img.reattach());
}

TEST(PakDirectory, SplitPathTable) {
  // parts and name are compared only when ok is set. A null message means that nothing at all may
  // be logged, also for a path that is refused.
  struct Case {
    std::string path;
    bool ok;
    std::vector<std::string> parts;
    const char* name;
    const char* message;
  };
  // The name field has 44 bytes with its terminator, so 43 characters are the longest part that
  // fits and 44 the shortest that does not.
  const std::string part43(43, 'x'), part44(44, 'x');
  std::string deep;
  // Gives 33 directory parts before the file name, one too many; cutting the first two characters
  // below leaves 32, the most allowed.
  for (int i = 0; i < 33; ++i) deep += "d\\";
  deep += "f";
  const std::string deep32 = deep.substr(2);
  // Upper-casing goes beyond ASCII: the bytes E4 E5 F6 are expected back as C4 C5 D6. The empty
  // path and a path ending in a backslash name no file and are refused without a message.
  const Case cases[] = {
      {"sub/dir\\file.txt", true, {"SUB", "DIR"}, "FILE.TXT", nullptr},
      {"\xe4\xe5\xf6.txt", true, {}, "\xc4\xc5\xd6.TXT", nullptr},
      {"\\file", false, {}, "", "backslash placed first"},
      {"a\\\\file", false, {}, "", "backslash placed first"},
      {"dir\\", false, {}, "", nullptr},
      {"", false, {}, "", nullptr},
      {part43 + "\\f", true, {std::string(43, 'X')}, "F", nullptr},
      {part44 + "\\f", false, {}, "", "Max Path length reached"},
      {part44, false, {}, "", "Max Name length reached"},
      {deep32, true, std::vector<std::string>(32, "D"), "F", nullptr},
      {deep, false, {}, "", "Max number of directory parts reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ZPK310_PakDirectory dir;
    LogCapture log;
    // A start value no row expects, so a SplitPath that leaves the count unset for a path without
    // directories is noticed.
    uint32_t count = 99;
    EXPECT_EQ(dir.SplitPath(c.path.c_str(), &count), c.ok);
    if (c.ok) {
      ASSERT_EQ(count, c.parts.size());
      for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(dir.parts[i], c.parts[i]);
      EXPECT_STREQ(dir.name, c.name);
    }
    if (c.message)
      EXPECT_TRUE(log.contains(c.message));
    else
      EXPECT_EQ(log.all().size(), 0u);
  }
}

TEST(PakDirectory, MaskTable) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  };
  // The dot is not matched strictly: KCDATA passes *.KCD and RACE passes R*.* although neither
  // name has a dot, while XR.TXT fails R*.* because the R must come first.
  const Case cases[] = {
      {"*.KCD", "REPLAY1.KCD", true}, {"*.KCD", "REPLAY.OLD.KCD", true},
      {"*.KCD", "KCDATA", true},      {"*.KCD", "REPLAY.TXT", false},
      {"R*.*", "RACE", true},         {"R*.*", "R.TXT", true},
      {"R*.*", "XR.TXT", false},      {"AB*.K*", "ABC.KCD", true},
      {"AB*.K*", "ABC.TXT", false},   {"*.*", "ANY", true},
      {"*", "ANY.THING", true},       {"*.TXT", "T", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.name);
    ZPK310_PakDirectory dir;
    ASSERT_TRUE(dir.SetMask(c.mask));
    EXPECT_EQ(dir.MatchMask(c.name), c.match);
  }
  ZPK310_PakDirectory dir;
  LogCapture log;
  EXPECT_FALSE(dir.SetMask(""));
  // Neither an empty mask nor one of 200 characters is taken.
  EXPECT_FALSE(dir.SetMask(std::string(200, '*').c_str()));
}

TEST(PakDirectory, ListingTakesDirectoriesAndMatchingFiles) {
  Image img(64);
  img.add("D\\B.TXT");
  img.add("D\\A.TXT");
  img.add("D\\SUB\\X.BIN");
  img.add("D\\C.BIN");
  ASSERT_TRUE(img.dir.SetMask("*.TXT"));
  uint16_t d = img.dir.FindSibling("D", img.dir.Header()->root, false);
  ASSERT_NE(d, PKX_NONE);
  // The mask filters files only, so SUB is listed although it does not end in .TXT. X.BIN does not
  // appear because the listing does not go down into SUB.
  EXPECT_EQ(img.list(img.dir.Node(d)->firstChild),
            (std::vector<std::string>{"A.TXT", "B.TXT", "SUB"}));
  // With no buffer and a limit of 0 the call only counts, and it counts by the same mask: C.BIN is
  // left out here too.
  EXPECT_EQ(img.dir.CollectNodes(img.dir.Node(d)->firstChild, nullptr, 0, true), 3u);
}

// The two-child root whose less child has only a less child of its own: the
// less child moves up and keeps its own less subtree.
TEST(PakDirectory, RemoveTwoChildRootWithLessOnlyPredecessor) {
  Image img(64);
  for (const char* n : {"M", "F", "T", "B"}) img.add(n);
  // Starts at a valid node number, so the check for PKX_NONE below proves that RemoveNode wrote
  // the owner of a top-level node.
  uint16_t owner = 0;
  ASSERT_TRUE(img.dir.RemoveNode(img.dir.Header()->root, &owner));
  EXPECT_EQ(owner, PKX_NONE);
  // F takes M's place with B still on its less side and T taken over on its greater side.
  EXPECT_STREQ(img.dir.Node(img.dir.Header()->root)->name, "F");
  EXPECT_EQ(img.list(img.dir.Header()->root), (std::vector<std::string>{"B", "F", "T"}));
  EXPECT_TRUE(img.reattach());
}

TEST(PakDirectory, RemoveReportsOwnerAndRefusesFullDirectory) {
  Image img(64);
  img.add("D\\X");
  const uint16_t d = img.dir.FindSibling("D", img.dir.Header()->root, false);
  // With true as last argument the search starts among the children of the given node; with false,
  // as for D above, at the node itself.
  const uint16_t x = img.dir.FindSibling("X", d, true);
  LogCapture log;
  // D still holds X, and removing it would cut X off from the tree. The owner pointer may be null
  // when the caller does not need it.
  EXPECT_FALSE(img.dir.RemoveNode(d, nullptr));
  uint16_t owner = PKX_NONE;
  ASSERT_TRUE(img.dir.RemoveNode(x, &owner));
  // The owner is how a caller learns which directory may have become empty; D itself stays until
  // it is removed explicitly.
  EXPECT_EQ(owner, d);
  EXPECT_EQ(uint16_t{img.dir.Node(d)->firstChild}, PKX_NONE);
  EXPECT_TRUE(img.reattach());
}

TEST(PakDirectory, CompactionMovesHighNodeAndItsLinks) {
  Image img(64);
  // 61 nodes, then free all but 33 so that node 60 stays above the rest.
  img.add("K");
  // K, D and the 59 files N100 to N158 make 61 nodes. The loop below removes N100 to N127, 28 of
  // them, which leaves 33.
  for (int i = 0; i < 59; ++i) img.add(("D\\N" + std::to_string(100 + i)).c_str());
  ASSERT_EQ(uint32_t{img.dir.Header()->usedNodes}, 61u);
  const uint16_t d = img.dir.FindSibling("D", img.dir.Header()->root, false);
  for (int i = 0; i < 28; ++i) {
    const uint16_t n = img.dir.FindSibling(("N" + std::to_string(100 + i)).c_str(), d, true);
    ASSERT_TRUE(img.dir.RemoveNode(n, nullptr));
  }
  ASSERT_EQ(uint32_t{img.dir.Header()->usedNodes}, 33u);
  ASSERT_TRUE(img.dir.IsUsed(60));
  // A copy of the name, since compaction gives this node another slot and the file has to be found
  // again by its path.
  const std::string moved = img.dir.Node(60)->name;
  // Marks the node so that its contents can be recognised after the move. dataSize is raised with
  // it because Attach refuses a data range beyond the data size.
  img.dir.Node(60)->dataPosition = 1234;
  img.dir.Header()->dataSize = 2000;
  img.dir.CompactNodes();
  // 33 used nodes must end up in the numbers 0 to 32, so nothing from 33 upwards may still be in
  // use.
  for (uint16_t n = 33; n < 64; ++n) EXPECT_FALSE(img.dir.IsUsed(n));
  uint32_t count;
  ASSERT_TRUE(img.dir.SplitPath(("D\\" + moved).c_str(), &count));
  uint16_t found = PKX_NONE;
  ASSERT_TRUE(img.dir.FindPath(&found));
  EXPECT_LT(found, 33);
  EXPECT_EQ(uint32_t{img.dir.Node(found)->dataPosition}, 1234u);
  EXPECT_TRUE(img.reattach());
}

// Random inserts and removals in a few directories against a model; the
// loader's own checker confirms every link after each step.
TEST(PakDirectory, RandomOperationsMatchModel) {
  Image img(256);
  std::mt19937 rng(7);
  std::set<std::string> model;
  const char* dirs[] = {"", "A\\", "B\\C\\"};
  auto randomName = [&] {
    std::string s;
    const int len = 1 + int(rng() % 3);
    for (int i = 0; i < len; ++i) s += char('A' + rng() % 4);
    return s;
  };
  // An ASSERT in here leaves only the lambda, not the test around it.
  auto check = [&] {
    ASSERT_TRUE(img.reattach());
    std::set<std::string> seen;
    for (const char* d : dirs) {
      uint32_t count;
      // SplitPath refuses a path that ends in a backslash, so a * stands in for the file name;
      // FindParentDir then looks up the directory parts alone.
      ASSERT_TRUE(img.dir.SplitPath((std::string(d) + "*").c_str(), &count));
      uint16_t dirNode = PKX_NONE;
      const bool have = img.dir.FindParentDir(&dirNode);
      // A directory that is not in the tree adds nothing to seen, so model entries below it would
      // show up as a difference.
      if (!have) continue;
      img.dir.SetMask("*");
      // PKX_NONE as the directory means the top level, which starts at the root instead of at a
      // first child.
      const uint16_t start = dirNode == PKX_NONE ? img.dir.Header()->root : img.dir.Node(dirNode)->firstChild;
      std::vector<uint16_t> nodes(256);
      const uint32_t n = img.dir.CollectNodes(start, nodes.data(), 256, false);
      // The model holds full paths of files, so directories are skipped and the prefix is put back
      // before each name.
      for (uint32_t i = 0; i < n; ++i)
        if (img.dir.Node(nodes[i])->type != PKX_TYPE_DIR) seen.insert(d + std::string(img.dir.Node(nodes[i])->name));
    }
    EXPECT_EQ(seen, model);
  };
  for (int step = 0; step < 5000; ++step) {
    const std::string path = dirs[rng() % 3] + (step < 300 ? "S" + std::to_string(1000 + step) : randomName());
    if (rng() % 3 != 0 || step < 300) {
      // Keeps the map from running full: at most 201 files and the directories A, B and C need 204
      // of the 256 nodes, so add has no reason to fail.
      if (model.size() > 200) continue;
      ASSERT_NE(img.add(path.c_str()), PKX_NONE);
      model.insert(path);
    } else if (model.count(path)) {
      uint32_t count;
      ASSERT_TRUE(img.dir.SplitPath(path.c_str(), &count));
      uint16_t node, owner;
      ASSERT_TRUE(img.dir.FindPath(&node));
      ASSERT_TRUE(img.dir.RemoveNode(node, &owner));
      // Drop directories left empty, as the package object does.
      while (owner != PKX_NONE && img.dir.Node(owner)->firstChild == PKX_NONE) {
        const uint16_t d = owner;
        ASSERT_TRUE(img.dir.RemoveNode(d, &owner));
      }
      model.erase(path);
    }
    if (step % 97 == 0) img.dir.CompactNodes();
    if (step % 50 == 0 || step < 320) check();
  }
  img.dir.CompactNodes();
  check();
}

// ---------------------------------------------------------------------------
// Images from a hostile file

// The same tree with node n numbered maxNodes - 1 - n: every node then lies
// before the node above it.
void reverseNumbers(std::vector<uint8_t>& bytes) {
  ZPK310_PakDirectory d;
  d.Use(bytes.data());
  const uint32_t maxNodes = d.Header()->maxNodes;
  // Nodes and bitmap are copied first, because the loop writes each node into a slot whose old
  // contents may still be needed.
  std::vector<PKX_NODE> nodes(d.Node(0), d.Node(0) + maxNodes);
  std::vector<uint8_t> bitmap(bytes.begin() + PKX_HEADER_SIZE, bytes.begin() + PKX_HEADER_SIZE + maxNodes / 8);
  // With 64 nodes, 0 becomes 63 and 40 becomes 23. Numbers outside the table, PKX_NONE among them,
  // stay as they are, so a missing or out-of-range link keeps its meaning.
  const auto flip = [&](uint16_t n) { return n >= maxNodes ? n : uint16_t(maxNodes - 1 - n); };
  std::fill(bytes.begin() + PKX_HEADER_SIZE, bytes.begin() + PKX_HEADER_SIZE + maxNodes / 8, 0);
  for (uint32_t i = 0; i < maxNodes; ++i) {
    PKX_NODE n = nodes[i];
    for (uint16_t* link : {&n.parent, &n.greater, &n.less, &n.firstChild, &n.owner}) *link = flip(*link);
    const uint16_t to = flip(uint16_t(i));
    *d.Node(to) = n;
    // Carries the used bit along with the node: of 64 nodes, number 10 (byte 1, bit 2) becomes 53
    // (byte 6, bit 5).
    if (bitmap[i / 8] >> (i % 8) & 1) bytes[PKX_HEADER_SIZE + to / 8] |= uint8_t(1u << (to % 8));
  }
  d.Header()->root = flip(d.Header()->root);
}

// A directory M holding X, and the files A (10 bytes), C and Z at the top
// level: M's tree is A < C < M < Z, with C below A.
std::vector<uint8_t> sampleImage(bool reversed) {
  Image img(64);
  img.add("M\\X");
  img.add("A");
  img.add("Z");
  img.add("C");
  uint32_t count;
  img.dir.SplitPath("A", &count);
  uint16_t a;
  img.dir.FindPath(&a);
  // A is the one file with data; its 10 bytes fill the data area exactly, so moving its position
  // at all puts the range past the end.
  img.dir.Node(a)->size = 10;
  img.dir.Header()->dataSize = 10;
  if (reversed) reverseNumbers(img.bytes);
  return img.bytes;
}

TEST(PakDirectory, HostileImagesAreRejected) {
  // spoil is a plain function pointer, so the lambdas in the table cannot capture anything.
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&, ZPK310_PakDirectory&);
    const char* message;
  };
  auto node = [](ZPK310_PakDirectory& d, const char* name) {
    uint32_t count;
    d.SplitPath(name, &count);
    uint16_t n = PKX_NONE;
    d.FindPath(&n);
    return d.Node(n);
  };
  // A static can be used inside those lambdas without a capture, which the local node could not.
  static decltype(node) nodeOf = node;
  const Case cases[] = {
      {"bad magic", [](auto& b, auto&) { b[0] = 'Q'; }, "Not a valid PKX file header"},
      {"node count not a multiple of 32", [](auto&, auto& d) { d.Header()->maxNodes = 100; }, "node count"},
      {"node count too large", [](auto&, auto& d) { d.Header()->maxNodes = 65536; }, "node count"},
      {"used count above max", [](auto&, auto& d) { d.Header()->usedNodes = 65; }, "used node count"},
      {"used count not the bitmap", [](auto&, auto& d) { d.Header()->usedNodes = 3; }, "used node count"},
      {"directory size", [](auto&, auto& d) { d.Header()->directorySize += 1; }, "directory size"},
      {"data size past the end", [](auto&, auto& d) { d.Header()->dataSize = 1000; }, "data size"},
      {"root out of range", [](auto&, auto& d) { d.Header()->root = 64; }, "root node"},
      {"link beyond max", [](auto&, auto& d) { nodeOf(d, "M")->less = 200; }, "link out of range"},
      {"link to a free node", [](auto&, auto& d) { nodeOf(d, "M")->less = 40; }, "link out of range"},
      {"self cycle",
       [](auto&, auto& d) {
         // Z becomes its own child and its own parent, so these two fields agree with each other,
         // but M still links to Z and no longer finds itself as Z's parent.
         PKX_NODE* z = nodeOf(d, "Z");
         const uint16_t self = uint16_t(z - d.Node(0));
         z->greater = self;
         z->parent = self;
       },
       "link of node"},
      {"two-node cycle",
       [](auto&, auto& d) {
         // X becomes the parent of its own directory M.
         PKX_NODE* m = nodeOf(d, "M");
         PKX_NODE* x = d.Node(m->firstChild);
         const uint16_t mi = uint16_t(m - d.Node(0));
         // M's children are noted before its links are cleared. A then becomes the root with Z as
         // its greater child, and M and X are linked only to each other, where a walk from the
         // root does not reach them.
         const uint16_t ai = m->less, zi = m->greater;
         d.Node(ai)->parent = PKX_NONE;  // A becomes the root
         d.Header()->root = ai;
         d.Node(ai)->greater = zi;
         d.Node(zi)->parent = ai;
         m->less = m->greater = PKX_NONE;
         m->parent = m->firstChild;
         x->less = mi;
       },
       "Corrupt PKX file"},
      {"unterminated name", [](auto&, auto& d) { std::memset(nodeOf(d, "A")->name, 'A', 44); }, "name of node"},
      {"file data past data size", [](auto&, auto& d) { nodeOf(d, "A")->dataPosition = 5; }, "data range"},
      {"bad type", [](auto&, auto& d) { nodeOf(d, "A")->type = 7; }, "node type"},
      {"names out of order", [](auto&, auto& d) { std::strcpy(nodeOf(d, "Z")->name, "B"); }, "name order"},
      // C is greater than its parent A but lies in the tree below M.
      {"name out of order with a node further up", [](auto&, auto& d) { std::strcpy(nodeOf(d, "C")->name, "P"); },
       "name order"},
      {"names alike in their first eight bytes out of order",
       [](auto&, auto& d) {
         // All three nodes are looked up before any is renamed, since the lookup itself goes by
         // name and by order. LOCATION fills the first eight bytes, so only the digits show that
         // 09 lies wrongly on the less side of 02; 10 is rightly on the greater side of 09.
         PKX_NODE *a = nodeOf(d, "A"), *c = nodeOf(d, "C"), *m = nodeOf(d, "M");
         std::strcpy(a->name, "LOCATION09");
         std::strcpy(c->name, "LOCATION10");
         std::strcpy(m->name, "LOCATION02");
       },
       "name order"},
      {"two nodes of one name", [](auto&, auto& d) { std::strcpy(nodeOf(d, "Z")->name, "M"); }, "name order"},
      {"two ways into one node",
       [](auto&, auto& d) {
         nodeOf(d, "Z")->less = uint16_t(nodeOf(d, "C") - d.Node(0));  // C is A's already
       },
       "link of node"},
      {"a link to the root", [](auto&, auto& d) { nodeOf(d, "Z")->less = d.Header()->root; }, "link of node"},
      {"file with children", [](auto&, auto& d) { nodeOf(d, "M")->type = PKX_TYPE_FILE; }, "first child"},
  };
  // Numbered as written, every node lies behind the node above it; reversed,
  // every node lies before it, and the files' bytes are out of node order.
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "nodes numbered against the tree" : "nodes numbered as written");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::vector<uint8_t> bytes = sampleImage(reversed);
      ZPK310_PakDirectory d;
      // d works on the bytes themselves, so what a case spoils through it is what check reads
      // afterwards.
      d.Use(bytes.data());
      c.spoil(bytes, d);
      d.Detach();
      // Capturing starts after the spoiling, so only messages from Attach can satisfy the check
      // below.
      LogCapture log;
      ZPK310_PakDirectory check;
      // Ten bytes beyond the directory are just what the sample's data needs, so the file length
      // gives no reason of its own to refuse.
      EXPECT_FALSE(check.Attach(bytes.data(), uint32_t(bytes.size()), bytes.size() + 10));
      EXPECT_FALSE(check.Attached());
      EXPECT_TRUE(log.contains(c.message));
    }
    // Sound image, but the file is shorter than its directory says.
    std::vector<uint8_t> bytes = sampleImage(reversed);
    LogCapture log;
    ZPK310_PakDirectory check;
    EXPECT_FALSE(check.Attach(bytes.data(), uint32_t(bytes.size()), bytes.size() - 1));
    // 20 bytes do not even hold the 30-byte header.
    EXPECT_FALSE(check.Attach(bytes.data(), 20, 100));
    // The same object accepts the full image after two refusals, so a failed Attach leaves nothing
    // behind that blocks the next one.
    ASSERT_TRUE(check.Attach(bytes.data(), uint32_t(bytes.size()), bytes.size() + 10));
    uint32_t count;
    uint16_t c = PKX_NONE;
    check.SplitPath("C", &count);
    // C is reached by way of M and A, which shows that the renumbered tree still works for lookups
    // and not just for the check.
    EXPECT_TRUE(check.FindPath(&c));
  }
}

// The check's verdict on a tree does not depend on how its nodes are
// numbered: random trees, spoiled at random, then checked as written and
// numbered against the tree (where every node waits for the one above it).
TEST(PakDirectory, NodeNumbersDoNotChangeTheVerdict) {
  std::mt19937 rng(11);
  // Counted because the two numberings would also agree if the check accepted everything or
  // refused everything.
  uint32_t accepted = 0, rejected = 0;
  for (int round = 0; round < 3000; ++round) {
    Image img(64);
    const char* dirs[] = {"", "D\\", "D\\E\\", "F\\"};
    for (int i = int(rng() % 24); i-- > 0;) {
      std::string name = dirs[rng() % 4];
      // Three names in four have one to three letters, the rest up to twelve. With only three
      // letters to draw from, short names often repeat and then add no node.
      for (int c = 1 + int(rng() % (rng() % 4 ? 3 : 12)); c-- > 0;) name += "ABL"[rng() % 3];
      img.add(name.c_str());
    }
    for (int i = int(rng() % 3); i-- > 0;) {
      const uint16_t n = uint16_t(rng() % 64);
      uint16_t owner;
      // The result is ignored: a directory that still has children is refused and simply stays.
      if (img.dir.IsUsed(n)) img.dir.RemoveNode(n, &owner);
    }
    // Only some trees are compacted, so images with gaps in their numbering are checked as well.
    if (rng() % 4 == 0) img.dir.CompactNodes();
    std::vector<uint16_t> used;
    for (uint16_t n = 0; n < 64; ++n)
      if (img.dir.IsUsed(n)) used.push_back(n);
    // With no node there is nothing to spoil, and the remainder by used.size() below would divide
    // by zero.
    if (used.empty()) continue;
    uint32_t position = 0;
    for (uint16_t n : used)
      if (img.dir.Node(n)->type == PKX_TYPE_FILE) {
        // Files lie end to end in node order, with sizes of 0 to 2 bytes, so empty files can share
        // a position with the next one. In the reversed image the same data runs against the node
        // order.
        img.dir.Node(n)->dataPosition = position;
        img.dir.Node(n)->size = rng() % 3;
        position += img.dir.Node(n)->size;
      }
    img.dir.Header()->dataSize = position;
    // One link, one name byte or one data range spoiled, or none.
    PKX_NODE* n = img.dir.Node(used[rng() % used.size()]);
    // Three times in four a node in use; otherwise mostly no link, and now and then a number from
    // 0 to 69, of which 64 and above lie outside the table.
    const uint16_t other = rng() % 4 ? used[rng() % used.size()] : uint16_t(rng() % 3 ? uint32_t(PKX_NONE) : rng() % 70);
    // The value 7 changes nothing. The other cases may happen to write what was already there, so
    // such an image can still be sound.
    switch (rng() % 8) {
      case 0: n->parent = other; break;
      case 1: n->less = other; break;
      case 2: n->greater = other; break;
      case 3: n->firstChild = other; break;
      case 4: n->owner = other; break;
      // The remainder keeps the index inside the table when other is PKX_NONE or too large.
      case 5: std::memcpy(n->name, img.dir.Node(other % 64)->name, PKX_NAME_SIZE); break;
      // Reaches one byte past the data size at most, and adding 2 keeps the divisor above zero
      // when no file has data.
      case 6: n->dataPosition = rng() % (position + 2); break;
      default: break;
    }
    // Copied after the spoiling, so both images carry the same damage and differ only in their
    // numbering.
    std::vector<uint8_t> reversed = img.bytes;
    reverseNumbers(reversed);
    LogCapture log;
    ZPK310_PakDirectory a, b;
    const uint64_t fileSize = img.bytes.size() + position;
    const bool asWritten = a.Attach(img.bytes.data(), uint32_t(img.bytes.size()), fileSize);
    ASSERT_EQ(b.Attach(reversed.data(), uint32_t(reversed.size()), fileSize), asWritten) << "round " << round;
    ++(asWritten ? accepted : rejected);
  }
  // Both verdicts are well represented.
  EXPECT_GT(accepted, 600u);
  EXPECT_GT(rejected, 600u);
}

}  // namespace
