/*
 * Turns an OfferRecord into one package row and a package's rows into file bytes. TaobaoRow and
 * AssistantRow list each column's value in header order, and Join packs them into
 * PackageRowPieces: the description stays a view into the record, with the text before and after
 * it copied. The bytes come two ways: PackageFileBytes converts the header and all rows at once,
 * while PackageHeadBytes, PackageRowBytes and PackageTailBytes give the same bytes in pieces for a
 * file written row by row. The Taobao layout, also used while no type is set, is GBK; the Business
 * Assistant layout is UTF-16LE after a byte-order mark and ends in two zero bytes.
 */
#include "core/copy/PackageFile.h"

#include <initializer_list>

namespace varnel::copy {
namespace {

// Adds the surrounding quotes only; callers pass texts whose quotes are already doubled
// (featureText, skuText, skuPicsText).
std::string Quoted(std::string_view content) {
  std::string out = "\"";
  out.append(content);
  out.push_back('"');
  return out;
}

// Content that comes as read gets its quotes doubled here; content built with
// doubled quotes already (description, JSON-like texts) goes in as it is.
std::string QuotedPlain(std::string_view content) { return Quoted(DoubleQuotes(content)); }

// A field of a row: text as it stands, or text put between quotes as it is
// written (a description of megabytes is not copied to be quoted).
struct Field {
  // The implicit constructors let one brace list mix literals, record members and QuotedPlain
  // temporaries; those temporaries live until Join's full expression ends, so the views stay valid
  // while Join reads them.
  Field(std::string_view value, bool quote = false) : text(value), quoted(quote) {}
  Field(const std::string& value) : text(value) {}
  Field(const char* value) : text(value) {}
  std::string_view text;
  bool quoted = false;
};
// Only the description is passed this way; each row builder here has exactly one such field, which
// is what lets Join split the row into three pieces.
Field QuotedAsIs(std::string_view content) { return Field(content, true); }

// The row in its pieces: the description (the one field quoted as it is)
// stays where it lies, and the fields around it are joined before and after.
PackageRowPieces Join(std::initializer_list<Field> fields, char separator) {
  // Text goes into head until the quoted field, then into tail. For {"0", QuotedAsIs(d), "1"} with
  // a tab, head is "0\t\"", description is d and tail is "\"\t1\r\n". With no quoted field, the
  // whole row is in head.
  PackageRowPieces row;
  std::string* out = &row.head;
  bool first = true;
  for (const Field& field : fields) {
    if (!first) out->push_back(separator);
    first = false;
    if (!field.quoted) {
      out->append(field.text);
      continue;
    }
    out->push_back('"');
    row.description = field.text;
    out = &row.tail;
    out->push_back('"');
  }
  // Rows end in CR LF in both layouts; PackageRowBytes relies on this so that each row converts on
  // its own.
  out->append("\r\n");
  return row;
}

PackageRowPieces TaobaoRow(const OfferRecord& r) {
  // e leaves a column empty; q writes an empty quoted field.
  const std::string e;           // empty field
  const std::string q = "\"\"";  // empty quoted field
  // These are 48 fields, one for each of the 48 header columns: price is the 8th, num the 10th,
  // description the 21st, picture the 29th, skuProps the 31st, num_id (the offer ID) the 37th and
  // item_weight the 47th.
  return Join({QuotedPlain(r.subject),
               e,
               q,
               "1",
               q,
               q,
               "1",
               r.retailPrice,
               "0",
               r.amount,
               e,
               e,
               e,
               e,
               e,
               "0",
               e,
               "1",
               "0",
               q,
               QuotedAsIs(r.description),
               q,
               "0",
               "0",
               q,
               e,
               e,
               "0",
               QuotedPlain(r.mainImagesText),
               q,
               QuotedPlain(r.skuPropsText),
               q,
               q,
               q,
               q,
               "0",
               r.offerId,
               "0",
               "2",
               e,
               "1",
               "0",
               "0",
               e,
               q,
               e,
               r.productUnitWeight,
               q},
              ',');
}

PackageRowPieces AssistantRow(const OfferRecord& r) {
  // These are 25 fields, matching the 25 header columns; the first (offerId) is always "0". The
  // texts put through Quoted hold quotes that are already doubled, so they get no second doubling.
  return Join({"0",
               QuotedPlain(r.subject),
               r.postCategryId,
               QuotedPlain(r.mainImagesText),
               r.sendGoodsId,
               r.freightTemplateId,
               r.termOfferProcess,
               QuotedAsIs(r.description),
               "\"\"",
               Quoted(r.featureText),
               "0",
               Quoted(r.skuText),
               Quoted(r.skuPicsText),
               r.productUnitWeight,
               r.amount,
               r.amountOnSale,
               r.priceRangesText,
               "0",
               "1",
               "0",
               "1",
               r.skuTradeFlag,
               "0",
               "0",
               "0"},
              '\t');
}

}  // namespace

const std::string& TaobaoHeaderText() {
  // The first line, "version 1.00" followed by 47 commas, has 48 fields, as many as the column
  // lines below it.
  static const std::string header =
      "version 1.00" + std::string(47, ',') + "\r\n" +
      "title,cid,seller_cids,stuff_status,location_state,location_city,item_type,price,"
      "auction_increment,num,valid_thru,freight_payer,post_fee,ems_fee,express_fee,has_invoice,"
      "has_warranty,approve_status,has_showcase,list_time,description,cateProps,postage_id,"
      "has_discount,modified,upload_fail_msg,picture_status,auction_point,picture,video,skuProps,"
      "inputPids,inputValues,outer_id,propAlias,auto_fill,num_id,local_cid,navigation_type,"
      "user_name,syncStatus,is_lighting_consigment,is_xinpin,foodparame,features,item_size,"
      "item_weight,wireless_desc\r\n"
      "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,"
      "运费承担,平邮,EMS,快递,发票,保修,放入仓库,橱窗推荐,开始时间,宝贝描述,宝贝属性,邮费模版ID,"
      "会员打折,修改时间,上传状态,图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,"
      "用户输入名-值对,商家编码,销售属性别名,代充类型,数字ID,本地ID,宝贝分类,账户名称,宝贝状态,"
      "闪电发货,新品,食品专项,尺码库,物流体积,物流重量,无线详情\r\n";
  return header;
}

const text::Bytes& AssistantHeaderBytes() {
  // Built once on first use. The byte-order mark FF FE comes first, then the lines in UTF-16LE;
  // these header lines end in LF, while rows end in CR LF.
  static const text::Bytes header = [] {
    const std::string lines =
        "appname:alizhuli;version:6.2.9.11627;loginid:qel\n"
        "offerId\tsubject\tpostCategryId\timageList\tsendGoodsAddressId\tfreightTemplateId\t"
        "termOfferProcess\tdetails\tdetails(sub)\tproductFeatureList\tcustomizedFeatureList\tskuArray\t"
        "skuPics\tproductUnitWeight\tamount\tamountOnSale\tpriceRanges\tunitPrice\tisSupportOnlineTrade\t"
        "isSupportMix\tisSkuOffer\tisSkuTradeSupported\tisProcessingOffer\tisPicAuthOffer\t"
        "isPriceAuthOffer\n"
        "产品ID\t标题\t类目\t产品图片\t发货地址\t运费设置\t有效期\t产品详情\t产品详情（sub）\t产品属性\t"
        "自定义类目属性\tSKU属性\tSKU图片\t单位重量\t供货总量\t可售数量\t价格区间\t单价\t"
        "是否支持网上交易\t是否支持混批\t是否SKU信息\t是否规格报价\t是否加工定制\t是否图片授权\t"
        "是否价格授权\n";
    return text::Bytes("\xFF\xFE", 2) + text::Utf8ToUtf16Le(lines);
  }();
  return header;
}

std::string PackageRowPieces::Joined() const {
  std::string row;
  // Reserving Size() first means the three appends need a single allocation.
  row.reserve(Size());
  row.append(head).append(description).append(tail);
  return row;
}

PackageRowPieces BuildPackageRowPieces(const OfferRecord& record, settings::PackageType type) {
  switch (type) {
    case settings::PackageType::BusinessAssistant:
      return AssistantRow(record);
    case settings::PackageType::TaobaoAssistant:
      return TaobaoRow(record);
    // With no type set, the pieces are empty, so BuildPackageRow returns an empty string.
    case settings::PackageType::Unset:
      break;
  }
  return {};
}

std::string BuildPackageRow(const OfferRecord& record, settings::PackageType type) {
  return BuildPackageRowPieces(record, type).Joined();
}

text::Bytes PackageFileBytes(settings::PackageType type, const std::string& packageRows) {
  // Header, rows, then the two zero bytes that PackageTailBytes also gives. Any other type, Unset
  // included, gets the GBK layout.
  if (type == settings::PackageType::BusinessAssistant) {
    text::Bytes bytes = AssistantHeaderBytes();
    bytes += text::Utf8ToUtf16Le(packageRows);
    bytes.append(2, '\0');
    return bytes;
  }
  return text::Utf8ToGbk(TaobaoHeaderText() + packageRows);
}

text::Bytes PackageHeadBytes(settings::PackageType type) {
  return type == settings::PackageType::BusinessAssistant ? AssistantHeaderBytes()
                                                          : text::Utf8ToGbk(TaobaoHeaderText());
}

text::Bytes PackageRowBytes(settings::PackageType type, std::string_view row) {
  // Each row ends in CR LF, so no character straddles two rows and the rows
  // convert one by one as the whole text would.
  return type == settings::PackageType::BusinessAssistant ? text::Utf8ToUtf16Le(row) : text::Utf8ToGbk(row);
}

text::Bytes PackageRowBytes(settings::PackageType type, std::string&& row) {
  // Only the GBK branch takes the row's buffer over; the UTF-16LE branch reads the row.
  return type == settings::PackageType::BusinessAssistant ? text::Utf8ToUtf16Le(row)
                                                          : text::Utf8ToGbkInPlace(std::move(row));
}

text::Bytes PackageTailBytes(settings::PackageType type) {
  // Two zero bytes close the Business Assistant file; the Taobao file has no tail.
  return type == settings::PackageType::BusinessAssistant ? text::Bytes(2, '\0') : text::Bytes();
}

text::WriteResult WritePackageFile(settings::PackageType type, const std::string& path,
                                   const std::string& packageRows) {
  // The whole file is built in memory here, whereas PackageAssembly::Write streams the same bytes
  // one row at a time.
  return text::WriteFileAtomically(path, PackageFileBytes(type, packageRows));
}

}  // namespace varnel::copy
