#include "gnss/coordinates.h"

#include <cmath>

namespace morvex::gnss {

Geodetic EcefToGeodetic(const double* ecef) {
  // WGS84; iterate on the geocentric z until it moves less than 0.1 mm.
  constexpr double A = 6378137.0;
  constexpr double E2 = 0.0066943799901413165;  // f(2 - f), f = 1/298.257223563
  // Converges in a handful of steps for any point near the Earth; the cap only
  // guards against values that are not finite or absurdly far away.
  constexpr int MAX_ITERATIONS = 40;
  const double r2 = ecef[0] * ecef[0] + ecef[1] * ecef[1];
  double z = ecef[2];
  double zk = 0.0;
  double v = A;
  for (int i = 0; i < MAX_ITERATIONS && std::fabs(z - zk) >= 1e-4; ++i) {
    zk = z;
    const double sinp = z / std::sqrt(r2 + z * z);
    v = A / std::sqrt(1.0 - E2 * sinp * sinp);
    z = ecef[2] + v * E2 * sinp;
  }
  Geodetic g;
  constexpr double HALF_PI = 1.5707963267948966;
  g.lat_rad = r2 > 1e-12 ? std::atan(z / std::sqrt(r2)) : (ecef[2] > 0.0 ? HALF_PI : -HALF_PI);
  g.lon_rad = r2 > 1e-12 ? std::atan2(ecef[1], ecef[0]) : 0.0;
  g.height_m = std::sqrt(r2 + z * z) - v;
  return g;
}

void GeodeticDegreesToEcef(double lat_deg, double lon_deg, double height_m, double* ecef) {
  constexpr double DEG = 3.14159265358979 / 180.0;
  constexpr double E2 = 0.006694379990141318;
  const double lat = lat_deg * DEG;
  const double lon = lon_deg * DEG;
  const double sinp = std::sin(lat);
  const double n = 6378137.0 / std::sqrt(1.0 - E2 * sinp * sinp);
  ecef[0] = (n + height_m) * std::cos(lat) * std::cos(lon);
  ecef[1] = (n + height_m) * std::cos(lat) * std::sin(lon);
  ecef[2] = (n * 0.9933056200098587 + height_m) * sinp;
}

void EnuRotation(const Geodetic& pos, double* rotation) {
  const double sinp = std::sin(pos.lat_rad), cosp = std::cos(pos.lat_rad);
  const double sinl = std::sin(pos.lon_rad), cosl = std::cos(pos.lon_rad);
  // Rows east, north, up; stored column by column (row i, column j at i + 3j).
  const double rows[3][3] = {
      {-sinl, cosl, 0.0}, {-sinp * cosl, -sinp * sinl, cosp}, {cosp * cosl, cosp * sinl, sinp}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) rotation[i + 3 * j] = rows[i][j];
  }
}

double Dot(const double* a, const double* b, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

}  // namespace morvex::gnss
