/* The floor a copy run is measured against: the same network and file work
 * as `varnel-cli copy`, done by a plain libcurl client with nothing else.
 *
 *   bench_reference URL_FILE OUT_DIR
 *
 * URL_FILE holds one signed offer address a line. Five threads take offers in
 * turn; each has a multi handle of at most 8 kept connections. Per offer: one
 * GET of the offer reply; its picture addresses (the description's
 * src=&quot;…&quot; and the gallery's <originalImageURI>) found with a
 * substring loop; every picture fetched at once over the multi handle and
 * written to a file of its own; the description appended to OUT_DIR/package.txt
 * as one row. Prints "copied N" and exits 0 when every offer came. */
#define _GNU_SOURCE
#include <curl/curl.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kThreads = 5, kConnections = 8, kMaxPictures = 256 };

typedef struct {
  char* data;
  size_t size, capacity;
} Buffer;

static size_t Collect(char* ptr, size_t size, size_t n, void* userdata) {
  Buffer* b = userdata;
  size_t add = size * n;
  if (b->size + add + 1 > b->capacity) {
    size_t capacity = b->capacity ? b->capacity : 65536;
    while (b->size + add + 1 > capacity) capacity *= 2;
    char* grown = realloc(b->data, capacity);
    if (!grown) return 0;
    b->data = grown;
    b->capacity = capacity;
  }
  memcpy(b->data + b->size, ptr, add);
  b->size += add;
  b->data[b->size] = 0;
  return add;
}

static char** g_urls;
static int g_count;
static atomic_int g_next;
static atomic_int g_copied;
static const char* g_out;
static pthread_mutex_t g_package_lock = PTHREAD_MUTEX_INITIALIZER;
static FILE* g_package;

typedef struct {
  CURLM* multi;
  CURL* handles[kMaxPictures + 1];
  Buffer bodies[kMaxPictures + 1];
} Worker;

static void Prepare(CURL* h, const char* url, Buffer* body) {
  body->size = 0;
  curl_easy_setopt(h, CURLOPT_URL, url);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, body);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
}

/* Runs the prepared handles [first, first + n) to their end over the multi
 * handle, at most kConnections at a time on its kept connections. */
static void RunAll(Worker* w, int first, int n) {
  for (int i = first; i < first + n; ++i) curl_multi_add_handle(w->multi, w->handles[i]);
  int running = 1;
  while (running) {
    curl_multi_perform(w->multi, &running);
    if (running) curl_multi_poll(w->multi, NULL, 0, 1000, NULL);
  }
  CURLMsg* msg;
  int left;
  while ((msg = curl_multi_info_read(w->multi, &left))) (void)msg;
  for (int i = first; i < first + n; ++i) curl_multi_remove_handle(w->multi, w->handles[i]);
}

/* Appends to urls every address between `open` and `close` in [from, to). */
static int FindAddresses(const char* from, const char* to, const char* open, const char* close, char** urls, int n) {
  size_t openLength = strlen(open);
  for (const char* at = memmem(from, to - from, open, openLength); at && n < kMaxPictures;
       at = memmem(at, to - at, open, openLength)) {
    at += openLength;
    const char* end = memmem(at, to - at, close, strlen(close));
    if (!end) break;
    urls[n++] = strndup(at, end - at);
    at = end;
  }
  return n;
}

static void WriteFile(const char* path, const Buffer* b) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  if (write(fd, b->data, b->size) < 0) perror(path);
  close(fd);
}

static void CopyOffer(Worker* w, int index) {
  Prepare(w->handles[0], g_urls[index], &w->bodies[0]);
  RunAll(w, 0, 1);
  const Buffer* reply = &w->bodies[0];
  if (reply->size == 0) return;
  const char* text = reply->data;
  const char* end = text + reply->size;
  const char* details = memmem(text, reply->size, "<details>", 9);
  const char* detailsEnd = details ? memmem(details, end - details, "</details>", 10) : NULL;
  if (!details || !detailsEnd) return;
  details += 9;

  char* urls[kMaxPictures];
  int n = FindAddresses(details, detailsEnd, "src=&quot;", "&quot;", urls, 0);
  n = FindAddresses(text, end, "<originalImageURI>", "</originalImageURI>", urls, n);

  char folder[4096];
  snprintf(folder, sizeof folder, "%s/%d", g_out, index);
  mkdir(folder, 0755);
  for (int i = 0; i < n; ++i) Prepare(w->handles[i + 1], urls[i], &w->bodies[i + 1]);
  /* The pictures: handles 1..n, behind the offer's handle 0. */
  RunAll(w, 1, n);
  for (int i = 0; i < n; ++i) {
    char path[4200];
    snprintf(path, sizeof path, "%s/%d.pic", folder, i);
    WriteFile(path, &w->bodies[i + 1]);
    free(urls[i]);
  }

  pthread_mutex_lock(&g_package_lock);
  fwrite(details, 1, detailsEnd - details, g_package);
  fputc('\n', g_package);
  pthread_mutex_unlock(&g_package_lock);
  atomic_fetch_add(&g_copied, 1);
}

static void* Work(void* unused) {
  (void)unused;
  Worker w;
  memset(&w, 0, sizeof w);
  w.multi = curl_multi_init();
  curl_multi_setopt(w.multi, CURLMOPT_MAX_HOST_CONNECTIONS, (long)kConnections);
  curl_multi_setopt(w.multi, CURLMOPT_MAXCONNECTS, (long)kConnections);
  for (int i = 0; i <= kMaxPictures; ++i) w.handles[i] = curl_easy_init();
  for (int index; (index = atomic_fetch_add(&g_next, 1)) < g_count;) CopyOffer(&w, index);
  for (int i = 0; i <= kMaxPictures; ++i) {
    curl_easy_cleanup(w.handles[i]);
    free(w.bodies[i].data);
  }
  curl_multi_cleanup(w.multi);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bench_reference URL_FILE OUT_DIR\n");
    return 2;
  }
  FILE* list = fopen(argv[1], "r");
  if (!list) {
    perror(argv[1]);
    return 1;
  }
  char line[8192];
  int capacity = 0;
  while (fgets(line, sizeof line, list)) {
    line[strcspn(line, "\r\n")] = 0;
    if (!*line) continue;
    if (g_count == capacity) {
      capacity = capacity ? capacity * 2 : 256;
      g_urls = realloc(g_urls, sizeof(char*) * capacity);
    }
    g_urls[g_count++] = strdup(line);
  }
  fclose(list);
  g_out = argv[2];
  mkdir(g_out, 0755);
  char packagePath[4200];
  snprintf(packagePath, sizeof packagePath, "%s/package.txt", g_out);
  g_package = fopen(packagePath, "w");
  if (!g_package) {
    perror(packagePath);
    return 1;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  pthread_t threads[kThreads];
  for (int t = 0; t < kThreads; ++t) pthread_create(&threads[t], NULL, Work, NULL);
  for (int t = 0; t < kThreads; ++t) pthread_join(threads[t], NULL);
  fclose(g_package);
  curl_global_cleanup();
  printf("copied %d\n", atomic_load(&g_copied));
  return atomic_load(&g_copied) == g_count ? 0 : 1;
}
