// A client of the registered server, as an application is one: a Plexum
// made by its class through the runtime, the face under test asked of it,
// and at the end every reference given back.
#pragma once

#include <gtest/gtest.h>

#include "object/guids.h"
#include "platform/raii.h"
#include "plexum_arrays_h.h"

namespace server_tests {

template <class Face>
class RegisteredClient : public ::testing::Test {
protected:
    explicit RegisteredClient(const IID& face) : face_(face) {}

    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_Plexum, nullptr, CLSCTX_INPROC_SERVER, IID_IPlexum,
                                   plexum.put_void()),
                  S_OK);
        ASSERT_EQ(plexum->QueryInterface(face_, arrays.put_void()), S_OK);
    }
    void TearDown() override {
        arrays.reset();
        if (plexum) {
            EXPECT_EQ(plexum.get()->Release(), 0u) << "every reference given back";
        }
        plexum.detach();
        CoUninitialize();
    }

    platform::com_ptr<IPlexum> plexum;
    platform::com_ptr<Face> arrays;

private:
    const IID& face_;
};

}  // namespace server_tests
