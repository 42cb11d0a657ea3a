/*
 * Sends a test as a new record or over its own, by whether it has an identifier, then stamps
 * identifier and upload time.
 */
#include "Data/Cloud/TestUpload.h"

#include "Data/Cloud/TestingFirebase.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Model/Testing.h"

namespace TestUpload {

bool Start(TFirebaseTest &AClient, TTest &ATest)
{
    return ATest.ID().isEmpty() ? AClient.Upload(ATest) : AClient.Update(ATest);
}

void Stamp(TTest &ATest, const QString &AID)
{
    ATest.SetID(AID);
    ATest.SetUploaded(NowOle());
}

} // namespace TestUpload
