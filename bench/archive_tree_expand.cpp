// Expanding the top level of a 100,000-entry ZIP archive with 5,000 folders
// in the archive browser's tree (one walk over the entries, every folder's
// expand button decided in it), next to `unzip -l` on the same archive.
// Needs a display: run under xvfb-run when there is none.
#include "TreeExpandBench.h"

int main(int argc, char** argv)
{
    // 5,000 folders of 20 files each, stored by python's zipfile.
    auto make = [](const std::string& folder) {
        return "python3 -c \"import zipfile,sys\n"
               "z=zipfile.ZipFile(sys.argv[1],'w')\n"
               "[z.writestr('folder%04d/file%02d.txt'%(d,f),'') for d in range(5000) for f in range(20)]\n"
               "z.close()\" " + folder + "/big.zip";
    };
    return bench::RunTreeExpandBench(argc, argv, "archive tree expand", "big.zip", make, "unzip -l", L"ZIP");
}
