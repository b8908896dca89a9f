// The format a recording is written in, told by its name: Photon-HDF5 for a
// name ending .h5 or .hdf5 where the HDF5 library is built in, refused with
// the reason (nothing created) where it is not; PTU otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "photon_feed.h"
#include "photon_file.h"
#include "photon_file_writers.h"
#include "photon_recording.h"
#include "sample_settings.h"

namespace virtual_correlator_test {
namespace {

TEST(RecordingFormat, PhotonHdf5ForNamesEndingH5OrHdf5) {
    for (const auto& [name, hdf5] : std::vector<std::pair<std::string, bool>>{{"a.h5", true},
                                                                              {"a.HDF5", true},
                                                                              {"dir.ptu/a.Hdf5", true},
                                                                              {".h5", true},
                                                                              {"a.ptu", false},
                                                                              {"a.h5.ptu", false},
                                                                              {"a.hdf", false},
                                                                              {"ah5", false},
                                                                              {"a.h55", false},
                                                                              {"h5", false},
                                                                              {"", false}}) {
        EXPECT_EQ(virtual_correlator::namesPhotonHdf5(name), hdf5) << name;
    }
}

// Each name goes through the settings text and the feed, as a measurement's would, so the choice
// of format is checked on the file that results.
TEST(RecordingFormat, Hdf5NameRecordsPhotonHdf5WhereTheLibraryIs) {
    for (const char* name : {"format.h5", "format.ptu"}) {
        const std::string path = temporaryPath(name);
        // A file left by an earlier run would break the check that a refusal creates nothing, and
        // an HDF5 recording is refused where something exists.
        std::filesystem::remove(path);
        virtual_correlator::SampleSettings s;
        ASSERT_EQ(virtual_correlator::parseSampleSettings(("N=1 record=\"" + path + "\"").c_str(), s), "");
        std::string reason;
        auto feed = virtual_correlator::openPhotonFeed(s, 1, reason);
        // Finding .h5 anywhere is enough for these two names; others would need the ending
        // checked.
        const bool hdf5 = std::string(name).find(".h5") != std::string::npos;
#if defined(VIRTUAL_CORRELATOR_HAVE_HDF5)
        const bool refused = false;
#else
        // Without the library only the HDF5 name is refused: the loop goes on, and format.ptu must
        // still record.
        const bool refused = hdf5;
#endif
        if (refused) {
            EXPECT_FALSE(feed);
            EXPECT_NE(reason.find("only by the Linux build"), std::string::npos) << reason;
            EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is created";
            continue;
        }
        ASSERT_TRUE(feed) << reason;
        std::vector<virtual_correlator::Photon> out;
        // 32 fine steps are 50 ns, so 640000 make 1 ms of photons.
        feed->emitUntil(640000, out);
        feed.reset();  // the recording ends with its feed
        auto file = virtual_correlator::PhotonFile::open(path, reason);
        ASSERT_TRUE(file) << reason;
        EXPECT_EQ(file->formatName(), hdf5 ? "Photon-HDF5" : "generic T2");
        file.reset();  // Windows removes no file that is open
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace virtual_correlator_test
