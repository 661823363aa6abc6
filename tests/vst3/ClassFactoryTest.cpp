/*
 * Tests the plug-in class factory with two registered classes whose creator makes Probe objects.
 * Probe counts its live instances in a global. The fixture's TearDown requires the factory's last
 * release to reach zero and no Probe to remain, so every test must give back each reference it
 * takes. The tests read class records back in each info form, check instance creation and refusal,
 * check interface queries and reference counts, and check that destroying a factory clears the
 * global factory pointer.
 */
#include "vst3/ClassFactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Steinberg;
using Steinberg::Vst::ziru::ClassFactory;
using Steinberg::Vst::ziru::gClassFactory;

namespace
{

// A tiny component with a counted reference, enough to see what the factory hands out.
int liveObjects = 0;

// Starts at one reference and deletes itself when release reaches zero. queryInterface answers
// only the base interface, adding a reference when it does.
class Probe : public FUnknown
{
 public:
  Probe() { ++liveObjects; }
  virtual ~Probe() { --liveObjects; }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
      addRef();
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refs; }
  uint32 PLUGIN_API release() override
  {
    uint32 r = --refs;
    if (r == 0)
      delete this;
    return r;
  }
  // Starts at 1 for the reference the creator hands out.
  uint32 refs = 1;
};

// Ignores its context argument and returns a new Probe carrying one reference.
FUnknown* createProbe(void*)
{
  return new Probe;
}

const FUID kFirst(0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00);
const FUID kSecond(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);

struct FactoryFixture : ::testing::Test
{
  void SetUp() override
  {
    // The factory starts with one reference, which TearDown's release drops.
    factory = new ClassFactory(PFactoryInfo("Maker", "https://example.org",
                                            "mailto:info@example.org", PFactoryInfo::kUnicode));
    PClassInfo2 first(kFirst.toTUID(), PClassInfo::kManyInstances, "Audio Module Class", "First", 1,
                      "Instrument|Synth", "", "1.1.0", "VST 3.7.13");
    PClassInfo2 second(kSecond.toTUID(), PClassInfo::kManyInstances, "Component Controller Class",
                       "First Controller", 0, "", "", "1.1.0", "VST 3.7.13");
    // Registration order fixes the indices: kFirst is class 0 and kSecond is class 1.
    ASSERT_TRUE(factory->registerClass(&first, createProbe));
    ASSERT_TRUE(factory->registerClass(&second, createProbe));
  }
  void TearDown() override
  {
    if (factory)
    {
      // Zero here means the test body left no extra reference on the factory.
      EXPECT_EQ(factory->release(), 0u);
    }
    EXPECT_EQ(liveObjects, 0);
  }
  ClassFactory* factory = nullptr;
};

}  // namespace

TEST_F(FactoryFixture, ClassRecordsReadBackInEveryForm)
{
  EXPECT_EQ(factory->countClasses(), 2);

  PFactoryInfo info;
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Maker");
  // The kUnicode flag passed in SetUp reads back as 16.
  EXPECT_EQ(info.flags, 16);

  PClassInfo2 c2;
  ASSERT_EQ(factory->getClassInfo2(0, &c2), kResultOk);
  EXPECT_STREQ(c2.subCategories, "Instrument|Synth");
  // Class flags 1 and 0 are the values passed at registration.
  EXPECT_EQ(c2.classFlags, 1u);
  // The identifier's 16 bytes are its four words, most significant byte first.
  const unsigned char expected[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                      0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
  EXPECT_EQ(std::memcmp(c2.cid, expected, 16), 0);

  PClassInfo c1;
  ASSERT_EQ(factory->getClassInfo(1, &c1), kResultOk);
  EXPECT_STREQ(c1.category, "Component Controller Class");
  EXPECT_EQ(c1.cardinality, PClassInfo::kManyInstances);

  PClassInfoW cw;
  ASSERT_EQ(factory->getClassInfoUnicode(1, &cw), kResultOk);
  EXPECT_EQ(cw.classFlags, 0u);
  EXPECT_EQ(cw.subCategories[0], 0);
  // Names and versions come back as UTF-16. Index 4 of "VST 3.7.13" is the '3' after the space.
  EXPECT_EQ(cw.name[0], u'F');
  EXPECT_EQ(cw.sdkVersion[4], u'3');

  // With two classes the valid indices are 0 and 1, so -1, 2 and 1000 are rejected in every form.
  for (int32 bad : {-1, 2, 1000})
  {
    EXPECT_EQ(factory->getClassInfo(bad, &c1), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo2(bad, &c2), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfoUnicode(bad, &cw), kInvalidArgument);
  }
  EXPECT_EQ(factory->getClassInfo2(0, nullptr), kInvalidArgument);
}

TEST_F(FactoryFixture, CreateInstanceHandsOutOneReference)
{
  void* obj = nullptr;
  ASSERT_EQ(factory->createInstance(kFirst.toTUID(), FUnknown::iid, &obj), kResultOk);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(liveObjects, 1);
  // The new object holds exactly the one reference handed out: releasing it reaches zero and
  // deletes it.
  EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u);
  EXPECT_EQ(liveObjects, 0);

  // Unknown class or interface: no object, nothing leaked.
  const FUID unknown(1, 2, 3, 4);
  EXPECT_EQ(factory->createInstance(unknown.toTUID(), FUnknown::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // A known class asked for an interface Probe doesn't implement is refused, and the count below
  // confirms no Probe is left alive.
  EXPECT_EQ(factory->createInstance(kFirst.toTUID(), IPluginFactory::iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(liveObjects, 0);
  EXPECT_EQ(factory->createInstance(nullptr, FUnknown::iid, &obj), kInvalidArgument);
}

TEST_F(FactoryFixture, InterfacesAndReferenceCounting)
{
  void* obj = nullptr;
  for (const FUID* iid :
       {&IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid, &FUnknown::iid})
  {
    ASSERT_EQ(factory->queryInterface(iid->toTUID(), &obj), kResultOk);
    // Every interface ID yields the same pointer, each time with an added reference that the next
    // line gives back.
    EXPECT_EQ(obj, static_cast<IPluginFactory3*>(factory));
    factory->release();
  }
  // After the loop the count is back to 1, so addRef gives 2 and release gives 1, leaving the one
  // reference TearDown drops.
  EXPECT_EQ(factory->addRef(), 2u);
  EXPECT_EQ(factory->release(), 1u);
}

TEST(PluginFactory, GlobalPointerClearedOnDestruction)
{
  // Built outside the fixture, starting at one reference.
  auto* factory = new ClassFactory(PFactoryInfo("Maker", "", "", 16));
  gClassFactory = factory;
  EXPECT_EQ(factory->release(), 0u);
  // Releasing the last reference destroyed the factory, and with it the global pointer it was
  // stored in was reset to null.
  EXPECT_EQ(gClassFactory, nullptr);
}
