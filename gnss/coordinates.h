// Coordinate conversions on the WGS84 ellipsoid. Free functions without state.
#pragma once

namespace morvex::gnss {

struct Geodetic {
  double lat_rad = 0;
  double lon_rad = 0;
  double height_m = 0;
};

Geodetic EcefToGeodetic(const double* ecef);
void GeodeticDegreesToEcef(double lat_deg, double lon_deg, double height_m, double* ecef);
// 3x3 column-major rotation from ECEF to east, north, up.
void EnuRotation(const Geodetic& pos, double* rotation);
double Dot(const double* a, const double* b, int n);

}  // namespace morvex::gnss
